// diskpack's words, composed by the catalogue's own procedure.
#include "words.h"

#include <cstring>
#include <vector>

namespace {

// The composing functions take this as their default argument, which C++ evaluates at each call,
// so a change shows in the very next composition.
Speech g_speech = kScriptSpeech;

// Room enough for the composition of tmpl with values: the template and
// every value as long as their UTF-8 can grow (a CP932 byte to three,
// a control byte to four).
size_t room_for(const char* tmpl, const std::vector<MessageValue>& values) {
    size_t room = strlen(tmpl) * 3 + 64;
    // An entry's text is null (see say), so it must not reach strlen and gets a fixed allowance
    // instead. A text of 10 bytes gets 44.
    for (const MessageValue& v : values) room += v.kind == MessageValue::Kind::kEntry ? 4096 : strlen(v.text) * 4 + 4;
    return room;
}

std::string compose(MessageId id, const std::vector<MessageValue>& values, Speech speech) {
    std::string out(room_for(catalogue_text(speech.language, id), values), '\0');
    // The string was made at its largest size; the length that compose_values returns cuts it to
    // the text.
    out.resize(compose_values(out.data(), out.size(), id, values.data(), static_cast<int>(values.size()), speech));
    return out;
}

}  // namespace

Speech tool_speech() { return g_speech; }

void set_tool_speech(Speech speech) {
    g_speech = speech;
    g_speech.keep_controls = true;
}

std::string say_at(const std::string& path, const std::string& text, Speech speech) {
    return say(MSG_BECAUSE, {path, said(text)}, speech);
}

Word said(const std::string& composed) {
    Word w(composed);
    w.kind = Word::Kind::kSaid;
    return w;
}

std::string say(MessageId id, std::initializer_list<Word> words, Speech speech) {
    // The values only point into the strings of words, which live until the caller's full
    // expression ends, so they hold through compose.
    std::vector<MessageValue> values;
    for (const Word& w : words) {
        switch (w.kind) {
            case Word::Kind::kText:
                values.push_back({MessageValue::Kind::kHostText, w.text.c_str(), MSG_COUNT, 0});
                break;
            case Word::Kind::kSaid:
                values.push_back({MessageValue::Kind::kShown, w.text.c_str(), MSG_COUNT, 0});
                break;
            case Word::Kind::kEntry:
                values.push_back({MessageValue::Kind::kEntry, nullptr, w.entry, 0});
                break;
            case Word::Kind::kReason: {
                MessageValue of_reason[kReasonValues + 1];
                const int n = reason_as_values(*w.reason, of_reason);
                // A reason may spread over several values, which moves the positions of the words
                // after it. One without values leaves an empty text in its place, so that those
                // words do not move up.
                if (n == 0) values.push_back({MessageValue::Kind::kShown, "", MSG_COUNT, 0});
                values.insert(values.end(), of_reason, of_reason + n);
                break;
            }
        }
    }
    return compose(id, values, speech);
}

std::string say(const Reason& reason, Speech speech) {
    if (!reason_given(reason)) return "";
    return say(MSG_SYSTEM_REASON, {reason}, speech);
}

std::string say_list(const std::vector<std::string>& items, Speech speech) {
    if (items.empty()) return "";
    std::string list = items.back();
    // Joined from the back: for a, b, c the list is c, then b joined with c, then a joined with
    // that. Testing before the decrement lets the unsigned index stop at 0, and a single item
    // skips the loop.
    for (size_t i = items.size() - 1; i-- > 0;) list = say(MSG_DP_LIST_JOIN, {said(items[i]), said(list)}, speech);
    return list;
}
