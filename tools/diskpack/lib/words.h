// diskpack's words: the entries of the message catalogue (the program's
// own, console/catalogue.h) composed for what diskpack writes.  Its
// messages on standard error speak the user's language, chosen as the
// console chooses it (language_from_environment) and set once by the
// command line; what a script reads (JSON, the reports on standard output)
// speaks English, whatever the user's.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "console/catalogue.h"
#include "diskregen/reason.h"

// How a text is composed: its language, and whether it goes out in UTF-8
// (else, for Japanese, in CP932 with the host's texts converted, as a
// terminal that takes no UTF-8 shows the console).
using Speech = TextForm;

// What scripts read: English in UTF-8.  Every speech of diskpack keeps the
// values' control bytes: each text is escaped as a whole where it is shown
// (escape_name).
constexpr Speech kScriptSpeech{kLanguageEnglish, true, true};

// The speech of diskpack's messages: kScriptSpeech until set_tool_speech,
// which keeps control bytes whatever speech.keep_controls says.
Speech tool_speech();
void set_tool_speech(Speech speech);

// One value of a composition: a text of the host's (UTF-8: a path, a name,
// the system's words), a number, an entry, a reason of the host's or the
// core's, or a text already composed in the same speech (said).
struct Word {
    enum class Kind : unsigned char { kText, kSaid, kEntry, kReason };
    Kind kind;
    std::string text;
    MessageId entry = MSG_COUNT;
    const Reason* reason = nullptr;

    Word(const std::string& t) : kind(Kind::kText), text(t) {}
    Word(const char* t) : kind(Kind::kText), text(t != nullptr ? t : "") {}
    Word(MessageId id) : kind(Kind::kEntry), entry(id) {}
    Word(const Reason& r) : kind(Kind::kReason), reason(&r) {}
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    Word(T n) : kind(Kind::kText), text(std::to_string(n)) {}
};

// While it lives, tool_speech() is speech: what is composed within speaks
// it (a text for a script, in English, from the procedures that compose the
// user's).
class SpeechScope {
  public:
    explicit SpeechScope(Speech speech) : kept_(tool_speech()) { set_tool_speech(speech); }
    ~SpeechScope() { set_tool_speech(kept_); }
    SpeechScope(const SpeechScope&) = delete;
    SpeechScope& operator=(const SpeechScope&) = delete;

  private:
    Speech kept_;
};

// A text composed before, in the speech of the composition it goes into.
Word said(const std::string& composed);

// "PATH: text", path a text of the host's before text, composed in speech.
std::string say_at(const std::string& path, const std::string& text, Speech speech = tool_speech());

// Entry id composed in speech with words as its values (in order, or as
// its conversions number them).
std::string say(MessageId id, std::initializer_list<Word> words = {}, Speech speech = tool_speech());

// reason composed in speech; "" for no reason.
std::string say(const Reason& reason, Speech speech = tool_speech());

// items joined as a list ("a, b, c" in English), each a text composed in
// speech.
std::string say_list(const std::vector<std::string>& items, Speech speech = tool_speech());
