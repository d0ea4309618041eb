/*
 * Saves and loads whole files, reporting failure through the return value and, if the caller
 * passes one, an error string. Saving runs in a fixed order: fill a temporary file, flush and
 * close it, rename it, then sync the folder. Loading sizes the file first and accepts only exactly
 * that many bytes.
 */
#include "engine/platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace eng {

namespace {
// Reads errno, so call it straight after the failing call, before any close or unlink can
// overwrite it.
bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}
}  // namespace

bool writeFileReplacing(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(error, "cannot create " + temp);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(error, "cannot write " + temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        // A write may take only part: of 10 bytes, 6 now leaves done at 6 and the next pass asks
        // for 4.
        done += std::size_t(n);
    }
    // The bytes reach the disk before the name does, so a power cut never leaves a short file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        fail(error, "cannot flush " + temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        fail(error, "cannot rename " + temp);
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable. A bare name such as "a.txt" has no
    // parent, hence ".". Failure here is ignored, as the new file is already in place.
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::optional<std::string> readFileBounded(const std::string& path, std::size_t maxBytes, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (error) *error = "no file " + path;
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, ec);
    // A file of exactly maxBytes is accepted.
    if (ec || size > maxBytes) {
        if (error) *error = ec ? "cannot size " + path : path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        fail(error, "cannot open " + path);
        return std::nullopt;
    }
    std::string out(std::size_t(size), '\0');
    // An empty file skips fread but still gets the growth check below.
    const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
    // One byte more would mean the file grew since it was sized: refuse rather than cut it.
    const bool grew = std::fgetc(f) != EOF;
    std::fclose(f);
    if (got != out.size() || grew) {
        if (error) *error = "cannot read " + path + " whole";
        return std::nullopt;
    }
    return out;
}

}  // namespace eng
