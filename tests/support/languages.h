// The languages of a run, as the tests see them: a run that speaks English
// (the tests that pin the English texts of standard error), a reason
// (diskregen/reason.h) as a run shows it, and texts between UTF-8, as a
// UTF-8 terminal shows them, and CP932, as the catalogue and the trace log
// hold them.
#pragma once

#include <string>

#include "console/catalogue.h"
#include "console/cp932.h"
#include "double/host_double.h"

// The run about to start on rs speaks English, as DISKREGEN_LANG=en makes
// it: the double's environment says so, and rs's catalogue is English
// already for what a test composes before the run.
inline void english_run(RunState& rs) {
    dbl::set_env("DISKREGEN_LANG", "en");
    fill_message_catalogue(rs, kLanguageEnglish);
}

// reason composed in form: by default as an English run on a terminal of
// UTF-8 shows it.
inline std::string reason_text(const Reason& reason, TextForm form = TextForm{kLanguageEnglish, true}) {
    std::string text(kReasonTextSize * 4, '\0');
    text.resize(compose_reason(text.data(), text.size(), reason, form));
    return text;
}

// CP932 text in UTF-8, and UTF-8 text in CP932 (a character CP932 lacks
// as "?").
inline std::string utf8_of(const std::string& cp932) {
    std::string out(cp932.size() * 3 + 4, '\0');
    out.resize(cp932_to_utf8(cp932.data(), cp932.size(), out.data(), out.size()));
    return out;
}
inline std::string cp932_of(const std::string& utf8) {
    std::string out(utf8.size() + 4, '\0');
    out.resize(host_text_to_cp932(utf8.c_str(), out.data(), out.size()));
    return out;
}

// The end of every Japanese diskette prompt, 改行キーを押してください and a
// line feed (CP932).
constexpr const char kJapanesePromptEnding[] =
    "\x89\xFC\x8D\x73\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\n";
