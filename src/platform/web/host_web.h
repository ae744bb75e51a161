// What the page's host keeps for the page (tools/diskpack/web): a call's
// standard output and standard error, in memory, as the page reads them.
#pragma once

#include <string>

// Forgets what the calls before wrote: the next call's output starts empty.
void web_output_clear();

// What was written to standard output since web_output_clear, byte for
// byte, and to standard error, one line each ending in "\n".
const std::string& web_output();
const std::string& web_errors();
