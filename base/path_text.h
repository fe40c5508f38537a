// A path's folders as the system separates them: '/' on POSIX, '/' or '\'
// on Windows, where a path may also begin with a drive ("C:\").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

bool IsPathSeparator(char c);

// Where the last separator of `path` is, or npos.
std::size_t LastPathSeparator(std::string_view path);

// The folder that holds `path`: "." for a bare name, the root for a name
// in the root ("/", "C:\").
std::string FolderOf(const std::string& path);

}  // namespace base
