/*
 * Carries out a transfer on the task's worker thread. Task::Start launches Run, which builds a
 * TransferRun and calls Execute; that settles where to continue, sets up libcurl and performs the
 * request. Header lines collect in head_ until the first body bytes make BeginBody judge the reply
 * and open the file, after which WriteBody appends. Finish turns libcurl's result into a task
 * state and commits a complete file. The worker and its callers share the task's atomics: progress
 * and results go out through them, and stop_ comes in.
 */
#include "transfer_task.h"

#include <windows.h>

#include <curl/curl.h>

#include "http_reply.h"

namespace qel_transfer {

void EnsureHttpLibrary() {
    // Global initialisation has to precede other libcurl use and is not thread-safe in every
    // build, so it runs once however many tables are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

namespace {

const long kBufferBytes = 512 * 1024;  // libcurl's largest receive buffer
const long kConnectSeconds = 30;
const long kStallSeconds = 60;  // a body that delivers nothing for this long has failed

}  // namespace

// One run of a task's transfer on its thread: the request, the reply's head,
// the partial data it writes into.
class TransferRun {
public:
    // Holds references into the task, so it must not outlive it; Task::Run keeps it in a local
    // scope.
    explicit TransferRun(Task& task) : task_(task), files_(task.request_.files) {}
    ~TransferRun() { CloseFile(); }

    int Execute(uint64_t speedLimit);

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    void TakeSavedBytes();
    bool BeginBody();
    bool WriteBody(const char* data, size_t size);
    int Finish(CURLcode code);
    int Fail(int error) {
        task_.error_ = error;
        return kFailed;
    }
    void CloseFile() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

    Task& task_;
    const TransferFiles& files_;
    HttpReplyHead head_;
    // Until BeginBody succeeds this is the state found on disk; afterwards it describes the
    // current reply, and Finish checks the size against it.
    PartialState saved_;
    int64_t offset_ = 0;  // bytes of earlier partial data this request continues
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool begun_ = false;
    int bodyError_ = kNoError;
};

size_t TransferRun::OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<TransferRun*>(self)->head_.Feed(std::string(data, size * count));
    // libcurl takes a count other than the one it passed as an error and ends the transfer.
    return size * count;
}

size_t TransferRun::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* run = static_cast<TransferRun*>(self);
    // Returning 0 for a non-empty chunk makes libcurl stop with a write error; Finish then reports
    // the reason left in bodyError_.
    if (!run->begun_ && !run->BeginBody()) return 0;
    return run->WriteBody(data, size * count) ? size * count : 0;
}

int TransferRun::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result aborts the transfer. libcurl also calls this while no data arrives, so a
    // stop takes effect during a stall.
    return static_cast<TransferRun*>(self)->task_.stop_ ? 1 : 0;
}

// Earlier partial data is continued only when its state names this URL and
// its bytes do not exceed the size the server declared then.
void TransferRun::TakeSavedBytes() {
    if (ReadPartialState(files_, saved_) && saved_.url == task_.request_.url) {
        offset_ = PartialSize(files_);
        // With a saved total of 1000, 400 or 1000 bytes on disk are kept and 1200 are dropped. An
        // unknown total sets no bound.
        if (saved_.total < 0 || offset_ <= saved_.total) return;
    }
    DeletePartialData(files_);
    saved_ = PartialState();
    offset_ = 0;
}

// The first body bytes (or the end of an empty body) decide: a 206 must
// continue exactly where the partial data ends and describe the same file;
// any other success status starts the file anew.
bool TransferRun::BeginBody() {
    begun_ = true;
    int64_t size = head_.EntitySize();
    if (head_.status == 206) {
        // With 400 bytes on disk and a saved total of 1000, a range from 400 of a 1000-byte file
        // passes; one from 0, or of a 1200-byte file, does not. A size unknown on either side is
        // not held against the reply.
        bool sameFile = head_.rangeFirst == offset_ && (saved_.total < 0 || size < 0 || size == saved_.total);
        if (!sameFile) {
            DeletePartialData(files_);
            bodyError_ = kChangedOnServer;
            return false;
        }
    } else if (head_.status >= 200 && head_.status < 300) {
        // The body is the whole file from its first byte, so the earlier bytes are cut off below.
        offset_ = 0;
    } else {
        bodyError_ = kServerError;
        return false;
    }
    PartialState state;
    state.url = task_.request_.url;
    state.total = size;
    state.etag = head_.etag;
    state.lastModified = head_.lastModified;
    // The state goes first: bytes without a state are never continued.
    file_ = WritePartialState(files_, state)
                ? CreateFileW(files_.partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                : INVALID_HANDLE_VALUE;
    LARGE_INTEGER at;
    at.QuadPart = offset_;
    // The file is cut at the offset, so a fresh start leaves no tail of older, longer data behind
    // the new bytes.
    if (file_ == INVALID_HANDLE_VALUE || !SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) {
        bodyError_ = kFileError;
        return false;
    }
    saved_ = state;
    // An unknown size is negative here but 0 in what TaskInfo reports.
    task_.total_ = size > 0 ? static_cast<uint64_t>(size) : 0;
    task_.completed_ = static_cast<uint64_t>(offset_);
    task_.state_ = kDownloading;
    return true;
}

bool TransferRun::WriteBody(const char* data, size_t size) {
    DWORD written = 0;
    // A write that takes fewer bytes than given counts as failed, since the next chunk would
    // otherwise land at the wrong offset.
    if (!WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) || written != size) {
        bodyError_ = kFileError;
        return false;
    }
    task_.completed_ += size;
    task_.received_ += size;
    return true;
}

int TransferRun::Execute(uint64_t speedLimit) {
    TakeSavedBytes();
    // Set before connecting, so a query already shows the bytes kept from earlier.
    task_.completed_ = static_cast<uint64_t>(offset_);
    task_.total_ = saved_.total > 0 ? static_cast<uint64_t>(saved_.total) : 0;
    // Killed after the last byte but before the rename: nothing to fetch.
    if (saved_.total > 0 && offset_ == saved_.total) return CommitPartial(files_) ? kFinished : Fail(kFileError);

    CURL* http = curl_easy_init();
    if (!http) return Fail(kNetworkError);
    const TransferRequest& request = task_.request_;
    curl_easy_setopt(http, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(http, CURLOPT_NOPROXY, "127.0.0.1,localhost");
    curl_easy_setopt(http, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(http, CURLOPT_MAXREDIRS, 10L);
    // A status of 400 or above ends the transfer with CURLE_HTTP_RETURNED_ERROR, so an error page
    // is not written as file data.
    curl_easy_setopt(http, CURLOPT_FAILONERROR, 1L);
    // libcurl must not use signals for time-outs here, as transfers run on several threads.
    curl_easy_setopt(http, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(http, CURLOPT_BUFFERSIZE, kBufferBytes);
    curl_easy_setopt(http, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // Below 1 byte per second for kStallSeconds, libcurl gives up with a time-out, which Finish
    // reports as kNetworkError.
    curl_easy_setopt(http, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(http, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    if (!request.referrer.empty()) curl_easy_setopt(http, CURLOPT_REFERER, request.referrer.c_str());
    if (!request.cookie.empty()) curl_easy_setopt(http, CURLOPT_COOKIE, request.cookie.c_str());
    if (speedLimit) curl_easy_setopt(http, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(speedLimit));
    curl_easy_setopt(http, CURLOPT_HEADERFUNCTION, &TransferRun::OnHeader);
    curl_easy_setopt(http, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(http, CURLOPT_WRITEFUNCTION, &TransferRun::OnBody);
    curl_easy_setopt(http, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(http, CURLOPT_XFERINFOFUNCTION, &TransferRun::OnProgress);
    curl_easy_setopt(http, CURLOPT_XFERINFODATA, this);
    // Progress calls are off by default; without them stop_ would go unseen and Task::Stop would
    // wait for the whole transfer.
    curl_easy_setopt(http, CURLOPT_NOPROGRESS, 0L);

    // An offset of 400 gives "400-", which asks for everything from byte 400 on.
    std::string range = std::to_string(offset_) + "-";
    curl_slist* headers = nullptr;
    if (offset_ > 0) {
        // A plain range, not libcurl's resume: a 200 for a changed file must
        // reach BeginBody, which starts over.
        curl_easy_setopt(http, CURLOPT_RANGE, range.c_str());
        // With If-Range the server sends the range only if the validator still matches, and
        // otherwise the whole file with a 200. The etag is preferred because a date cannot tell
        // apart two changes within one second.
        const std::string& validator = !saved_.etag.empty() ? saved_.etag : saved_.lastModified;
        if (!validator.empty()) headers = curl_slist_append(headers, ("If-Range: " + validator).c_str());
        curl_easy_setopt(http, CURLOPT_HTTPHEADER, headers);
    }
    CURLcode code = curl_easy_perform(http);
    long status = 0;
    curl_easy_getinfo(http, CURLINFO_RESPONSE_CODE, &status);
    task_.httpStatus_ = static_cast<int>(status);
    curl_easy_cleanup(http);
    // libcurl does not copy the header list, so it is freed only after the handle is gone.
    curl_slist_free_all(headers);
    return Finish(code);
}

int TransferRun::Finish(CURLcode code) {
    // An empty body never calls OnBody, so the reply is judged here and the empty file is created.
    // A refusal becomes a write error to reach the bodyError_ branch.
    if (code == CURLE_OK && !begun_ && !BeginBody()) code = CURLE_WRITE_ERROR;
    // Closed before the partial file is renamed or deleted below.
    CloseFile();
    if (code == CURLE_OK) {
        // With a declared size of 1000 and 900 bytes on disk the transfer fails, and the 900 stay
        // for a later start. Without a declared size, the end of the body counts as the end of the
        // file.
        if (saved_.total >= 0 && task_.completed_ != static_cast<uint64_t>(saved_.total)) return Fail(kShortBody);
        return CommitPartial(files_) ? kFinished : Fail(kFileError);
    }
    // Tested before stop_, so a refused reply or a failed write is reported as such even when a
    // stop was asked for meanwhile.
    if (bodyError_ != kNoError) return Fail(bodyError_);
    // Any other failure during a stop counts as paused, including the abort that OnProgress
    // causes.
    if (task_.stop_) return kPaused;
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        // The server no longer has the bytes the partial data continues.
        if (task_.httpStatus_ == 416) DeletePartialData(files_);
        return Fail(kServerError);
    }
    if (code == CURLE_PARTIAL_FILE) return Fail(kShortBody);
    return Fail(kNetworkError);
}

void Task::Run(uint64_t speedLimit) {
    int state;
    {
        // The inner scope destroys the run, and with it any open file handle, before the task
        // shows as ended.
        TransferRun run(*this);
        state = run.Execute(speedLimit);
    }
    // Stored before running_ is cleared, so whoever sees the task not running also sees its final
    // state.
    state_ = state;
    running_ = false;
}

void Task::Start(uint64_t speedLimit) {
    std::lock_guard<std::mutex> hold(control_);
    if (running_ || state_ == kFinished) return;
    // A run that ended by itself leaves its thread joinable, and assigning to a joinable
    // std::thread terminates the process.
    if (worker_.joinable()) worker_.join();
    // Reset before the thread starts, or the new run could see the old stop and end at once.
    // received_ is not reset: it adds up over all runs of the task.
    stop_ = false;
    error_ = kNoError;
    state_ = kConnecting;
    running_ = true;
    worker_ = std::thread(&Task::Run, this, speedLimit);
}

void Task::Stop() {
    std::lock_guard<std::mutex> hold(control_);
    // Nothing to do if no run was started or the last one is already joined. Joining with control_
    // held cannot deadlock, because Run does not take that mutex.
    if (!worker_.joinable()) return;
    stop_ = true;
    worker_.join();
}

TaskInfo Task::Info() const {
    // Each value is read on its own, so during a run the set may mix two moments.
    TaskInfo info;
    info.state = state_;
    info.total = total_;
    info.received = received_;
    info.completed = completed_;
    info.error = error_;
    info.httpStatus = httpStatus_;
    return info;
}

}  // namespace qel_transfer
