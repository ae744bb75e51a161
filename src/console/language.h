// The language of a run: DISKREGEN_LANG first, then the locale as the
// environment names it.  The names are read, not set up: an English locale
// that this host does not have installed still asks for English.
#pragma once

#include "diskregen/run_state.h"

// The language for these environment values (null or empty: unset):
//   diskregen_lang "ja…" gives Japanese, "en…" English; any other value is
//   passed over.
//   Otherwise the first non-empty of lc_all, lc_messages and lang: a name
//   beginning with "ja" gives Japanese, and so do C, POSIX and a C locale
//   with a codeset (C.UTF-8), or no name at all: Japanese is the program's
//   own language.  Any other name gives English.
Language choose_language(const char* diskregen_lang, const char* lc_all, const char* lc_messages,
                         const char* lang);

// choose_language of the host's environment: of host_ui_language in place of
// the locale variables when the host has such a setting.
Language language_from_environment();
