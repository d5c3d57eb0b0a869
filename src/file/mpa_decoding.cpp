/*
 * Wraps CMpaContext in functions that check their arguments, forward the call and report a status.
 * A file is opened by putting a stdio stream and its buffer into one heap object, which becomes
 * the user handle of the same callback interface that other inputs use. That object belongs to
 * MpaOpenFileW until a context exists and to the context's close hook afterwards, so destroying
 * the context also closes the file.
 */
#include "file/mpa_decoding.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "platform/file_stream.h"

namespace zv::file {

namespace {

constexpr int32_t kMaxMode = 1;
// The stream's buffer: the index pass and decoding read the file in blocks
// of this size, whatever the pieces the context asks for.
constexpr size_t kFileBufferBytes = 64 * 1024;

// A buffered stream over its own buffer, the user handle of the file callbacks.
struct BufferedFile {
    std::FILE* file;
    // The stream works in this memory from setvbuf until fclose, so it must outlive the open
    // stream.
    std::unique_ptr<char[]> buffer;
};

std::FILE* FileOf(void* user) { return static_cast<BufferedFile*>(user)->file; }

int32_t FileRead(void* user, uint8_t* buffer, int32_t count) {
    std::FILE* file = FileOf(user);
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), file);
    // A short count alone means the end of the input. With the error flag set, the bytes that did
    // arrive are given up and the whole read counts as failed.
    if (got < static_cast<size_t>(count) && std::ferror(file)) return -1;
    return static_cast<int32_t>(got);
}

int32_t FileSeek(void* user, int64_t position) {
    // SeekFile gives 0 on success, while the callback promises non-zero, hence the comparison.
    return platform::SeekFile(FileOf(user), position, SEEK_SET) == 0;
}

int64_t FileSize(void* user) {
    std::FILE* file = FileOf(user);
    // The size is found by moving to the end, so the position is kept and put back for the next
    // read.
    const int64_t here = platform::TellFile(file);
    if (here < 0 || platform::SeekFile(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = platform::TellFile(file);
    platform::SeekFile(file, here, SEEK_SET);
    return size;
}

int64_t FileTell(void* user) { return platform::TellFile(FileOf(user)); }

void FileClose(void* user) {
    auto* file = static_cast<BufferedFile*>(user);
    // Closing comes before the delete, which frees the buffer the stream still uses.
    std::fclose(file->file);
    delete file;
}

constexpr MpaCallbacks kFileCallbacks{FileRead, FileSeek, FileSize, FileTell};

// The status of a call that may run out of memory or throw otherwise.
template <typename Call>
int32_t Guarded(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return MPA_ERR_MEMORY;
    } catch (...) {
        return MPA_ERR_INTERNAL;
    }
}

}  // namespace

int32_t MpaOpenFileW(CMpaContext** context, const char16_t* path, int32_t mode) {
    if (mode > kMaxMode) return MPA_ERR_MODE;
    if (context == nullptr || path == nullptr) return MPA_ERR_PARAM;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kFileBufferBytes]);
    // A failed buffer allocation leaves this pointer null too, so one check covers both
    // allocations.
    std::unique_ptr<BufferedFile> file(buffer ? new (std::nothrow) BufferedFile{nullptr, std::move(buffer)} : nullptr);
    if (file == nullptr) return MPA_ERR_MEMORY;
    const int32_t opened = Guarded([&] {
        file->file = platform::OpenFileForReading(path);
        return file->file != nullptr ? MPA_OK : MPA_ERR_OPEN;
    });
    // No stream is open on this path, so freeing the object is all the cleanup needed.
    if (opened != MPA_OK) return opened;
    // Must precede the first read or seek: setvbuf is only valid on a stream not yet used.
    std::setvbuf(file->file, file->buffer.get(), _IOFBF, kFileBufferBytes);
    const int32_t status = MpaOpenCallbacks(context, &kFileCallbacks, file.get(), mode);
    if (status != MPA_OK) {
        // FileClose deletes the object, so the unique_ptr has to let go of it first or it would be
        // freed twice.
        FileClose(file.release());
        return status;
    }
    MpaSetCloseHook(*context, FileClose, file.release());
    return MPA_OK;
}

int32_t MpaOpenCallbacks(CMpaContext** context, const MpaCallbacks* callbacks, void* user, int32_t mode) {
    if (mode > kMaxMode) return MPA_ERR_MODE;
    if (context == nullptr || callbacks == nullptr || callbacks->read == nullptr || callbacks->tell == nullptr) {
        return MPA_ERR_PARAM;
    }
    // When construction throws, the caller's pointer is left as it was.
    return Guarded([&] {
        *context = new CMpaContext(*callbacks, user);
        return MPA_OK;
    });
}

void MpaSetCloseHook(CMpaContext* context, void (*hook)(void*), void* handle) {
    if (context != nullptr) context->SetCloseHook(hook, handle);
}

int32_t MpaDecode(CMpaContext* context, uint8_t* buffer, int32_t size, int32_t* bytes) {
    // The context takes a null buffer as a request to count, so null with a size such as 4096 is
    // refused here instead of passing over a frame unheard.
    if (context == nullptr || bytes == nullptr || (buffer == nullptr && size != 0)) return MPA_ERR_PARAM;
    return Guarded([&] { return context->Decode(buffer, size, bytes); });
}

int32_t MpaDecodeCount(CMpaContext* context, int32_t* bytes) {
    if (context == nullptr || bytes == nullptr) return MPA_ERR_PARAM;
    return Guarded([&] { return context->Decode(nullptr, 0, bytes); });
}

int32_t MpaSeekToTime(CMpaContext* context, int32_t timeMs) {
    if (context == nullptr) return MPA_ERR_PARAM;
    return context->SeekToTime(timeMs);
}

int32_t MpaGetTime(CMpaContext* context, int32_t* timeMs) {
    if (context == nullptr || timeMs == nullptr) return MPA_ERR_PARAM;
    *timeMs = context->Time();
    return MPA_OK;
}

int32_t MpaGetDuration(CMpaContext* context, int32_t* timeMs) {
    if (context == nullptr || timeMs == nullptr) return MPA_ERR_PARAM;
    return Guarded([&] { return context->Duration(timeMs); });
}

int32_t MpaGetOutputFormat(CMpaContext* context, MpaOutputFormat* format) {
    if (context == nullptr || format == nullptr) return MPA_ERR_PARAM;
    *format = context->OutputFormat();
    return MPA_OK;
}

// Null is accepted, as delete ignores it.
void MpaClose(CMpaContext* context) { delete context; }

}  // namespace zv::file
