// Choosing the language of a run from the environment's names.
#include "console/language.h"

#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

namespace {

bool is_set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool starts_with(const char* text, const char* head) { return strncmp(text, head, strlen(head)) == 0; }

// C or POSIX, alone or with a codeset or modifier (C.UTF-8, POSIX@x).
bool is_c_locale(const char* name) {
    for (const char* c : {"C", "POSIX"}) {
        size_t n = strlen(c);
        if (strncmp(name, c, n) == 0 && (name[n] == '\0' || name[n] == '.' || name[n] == '@')) return true;
    }
    return false;
}

}  // namespace

Language choose_language(const char* diskregen_lang, const char* lc_all, const char* lc_messages,
                         const char* lang) {
    if (is_set(diskregen_lang)) {
        if (starts_with(diskregen_lang, "ja")) return kLanguageJapanese;
        if (starts_with(diskregen_lang, "en")) return kLanguageEnglish;
    }
    const char* name = is_set(lc_all) ? lc_all : is_set(lc_messages) ? lc_messages : lang;
    if (!is_set(name) || is_c_locale(name) || starts_with(name, "ja")) return kLanguageJapanese;
    return kLanguageEnglish;
}

Language language_from_environment() {
    // A host with a language setting of its own names the language by it
    // alone; DISKREGEN_LANG still decides first.
    const char* ui = host_ui_language();
    if (ui != nullptr) return choose_language(host_getenv("DISKREGEN_LANG"), ui, nullptr, nullptr);
    return choose_language(host_getenv("DISKREGEN_LANG"), host_getenv("LC_ALL"), host_getenv("LC_MESSAGES"),
                           host_getenv("LANG"));
}
