// Splitting a path into its parts, alike on every host: a set made on one
// host names its companion files the same way on another.
#include "platform/common/path_parts.h"

#include <cstring>

#include "diskregen/text.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void split_path(const char* path, PathParts* parts) {
    parts->drive[0] = '\0';
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (is_separator(*p)) name = p + 1;
    size_t dir_len = static_cast<size_t>(name - path);
    if (dir_len >= sizeof parts->dir) dir_len = sizeof parts->dir - 1;
    memcpy(parts->dir, path, dir_len);
    parts->dir[dir_len] = '\0';
    const char* dot = strrchr(name, '.');
    size_t name_len = dot != nullptr ? static_cast<size_t>(dot - name) : strlen(name);
    if (name_len >= sizeof parts->name) name_len = sizeof parts->name - 1;
    memcpy(parts->name, name, name_len);
    parts->name[name_len] = '\0';
    copy_text(parts->ext, sizeof parts->ext, dot != nullptr ? dot : "");
}
