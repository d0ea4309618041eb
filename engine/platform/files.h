// Small files of the game's own beside the store: read with a size limit, replaced whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace eng {

/// Writes `bytes` to `path` so that a reader finds either the old file or the new one, never a
/// part of one: a temporary file beside it, flushed to the disk, then renamed over it. False (with
/// the reason in `error`) on any failure; the old file is then left as it was.
bool writeFileReplacing(const std::string& path, const std::string& bytes, std::string* error = nullptr);

/// The whole file; none (with the reason in `error`) when it is missing, unreadable or larger
/// than `maxBytes` (checked before anything is read).
std::optional<std::string> readFileBounded(const std::string& path, std::size_t maxBytes,
                                           std::string* error = nullptr);

}  // namespace eng
