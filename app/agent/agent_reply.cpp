/*
 * Receives one reply from a socket that is already connected and has sent its request, either into
 * memory or into a file. Both readers share one chunk loop, which enforces the time and size
 * limits; they differ in what they keep of each chunk and in when they stop. Closing the socket is
 * left to the caller.
 */
#include "agent/agent_reply.h"

#include "agent/agent_protocol.h"
#include "device/phone_settings.h"

#include <windows.h>

#include <cstring>
#include <functional>

namespace qel_phone_link {
namespace {

const int kChunkBytes = 1024;
const int kPollMs = 500;
const size_t kTextLimit = 8u << 20;
const size_t kIconLimit = 8u << 20;
const size_t kSaveLimit = 1u << 30;
const size_t kHeadBytes = 1024;

// Hands each chunk to take until the agent closes (true), take refuses
// more (true), or the time-out, a socket error or the limit ends it (false).
bool ReadChunks(CAgentSocket& socket, size_t limit, const std::function<bool(const char*, int)>& take) {
    // One deadline covers the whole reply and is not renewed by arriving data, so a slow trickle
    // cannot prolong it.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(AgentReplyMs());
    size_t total = 0;
    char chunk[kChunkBytes];
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        const ULONGLONG left = deadline - now;
        int error = 0;
        // Waits 500 ms at most, or only what is left: with 120 ms to go it waits 120. A time-out
        // returns to the deadline check.
        const int ready = CAgentSocket::WaitReadable(socket.Handle(), left < kPollMs ? static_cast<int>(left) : kPollMs,
                                                     &error);
        if (ready < 0) return false;
        if (ready == 0) continue;
        const int got = socket.Recv(chunk, kChunkBytes);
        if (got == 0) return true;
        if (got < 0) return false;
        total += static_cast<size_t>(got);
        // The chunk that passes the limit is not handed on; a reply of exactly the limit is
        // accepted.
        if (total > limit) return false;
        if (!take(chunk, got)) return true;
    }
}

}  // namespace

bool ReadAgentText(CAgentSocket& socket, std::string& text) {
    text.clear();
    return ReadChunks(socket, kTextLimit, [&](const char* chunk, int got) {
        // Bytes after the NUL are dropped, and returning false ends the read as a success without
        // waiting for the agent to close.
        const void* nul = memchr(chunk, '\0', got);
        text.append(chunk, nul ? static_cast<const char*>(nul) - chunk : got);
        return nul == nullptr;
    });
}

AgentFileReply ReadAgentFile(CAgentSocket& socket, const std::wstring& path, AgentFileKind kind) {
    AgentFileReply reply;
    // This empties an existing file before a byte has arrived, so a failed reply also loses what
    // was stored at the path.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return reply;
    std::string tail;
    bool written = true;
    const bool ended = ReadChunks(socket, kind == AgentFileKind::kPng ? kIconLimit : kSaveLimit,
                                  [&](const char* chunk, int got) {
                                      DWORD wrote = 0;
                                      // After a failed write nothing more is written, but reading
                                      // goes on so that the head can still yield a failure code.
                                      written = written && WriteFile(file, chunk, got, &wrote, nullptr) &&
                                                wrote == static_cast<DWORD>(got);
                                      if (reply.head.size() < kHeadBytes) reply.head.append(chunk, got);
                                      tail.append(chunk, got);
                                      // Trimming only at twice the needed size avoids moving the
                                      // buffer on every chunk, and at least the last
                                      // kReplyTailBytes remain.
                                      if (tail.size() > 2 * kReplyTailBytes) tail.erase(0, tail.size() - kReplyTailBytes);
                                      return true;
                                  });
    // The file was opened without sharing, so it must be closed before DeleteFileW can remove it.
    CloseHandle(file);
    reply.anyBytes = !reply.head.empty();
    reply.whole = ended && written &&
                  (kind == AgentFileKind::kPng ? IsCompletePng(reply.head, tail) : IsCompleteZip(tail));
    if (!reply.whole) DeleteFileW(path.c_str());
    return reply;
}

}  // namespace qel_phone_link
