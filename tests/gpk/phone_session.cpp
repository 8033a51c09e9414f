/*
 * Reads back what a simulated phone was asked over adb, and collects the messages the package
 * library sends to its main window. ReceiverWindow creates a window on the calling thread; Run
 * moves the work to a second thread and pumps messages on the first until the worker's closing
 * message arrives. Procedure finds the object through the window's user data and sorts messages
 * into its vectors. Run must be called on the thread that made the window, because GetMessageW
 * retrieves messages of the calling thread alone. Call-back texts gather in one list for the whole
 * process, so earlier entries stay until a test clears them.
 */
#include "phone_session.h"

#include "QelGpk.h"

#include <thread>

namespace {

const UINT kWorkDone = WM_APP + 1;
const wchar_t kClassName[] = L"QelGpkReceiverDouble";

}  // namespace

std::vector<std::string> AdbCalls(const PhoneFolder& phone) {
    std::vector<std::string> calls;
    for (const std::string& line : phone.LogLines()) {
        const size_t tool = line.find('\t');
        // A log line holds a field, a tab, the tool, a tab and the arguments. Without a first tab,
        // tool + 1 wraps to 0 and this search fails as well, so one check afterwards covers both.
        const size_t args = line.find('\t', tool + 1);
        if (tool == std::string::npos || args == std::string::npos) continue;
        if (line.compare(tool + 1, args - tool - 1, "adb") != 0) continue;
        // The USB engine watches the phone through adb as well: its calls name the
        // device ("-s") or ask for the long list, which the library never does.
        // "version" is the library's check of an adb it finds running, made
        // only when the last call's adb has not yet gone: no work on the phone.
        const std::string call = line.substr(args + 1);
        if (call != "devices -l" && call != "version" && call.compare(0, 3, "-s ") != 0) calls.push_back(call);
    }
    return calls;
}

void MakeReady(const PhoneFolder& phone) {
    phone.Set("usb", "\"ready\"");
    phone.Set("server_running", "true");
}

ReceiverWindow::ReceiverWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    // A second ReceiverWindow finds the class already registered; that failure is ignored because
    // the first registration still serves.
    RegisterClassW(&windowClass);
    window_ = CreateWindowW(kClassName, L"Tobrelin游戏助手", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            windowClass.hInstance, nullptr);
    // Messages sent during CreateWindowW arrive before this pointer is set, so Procedure passes
    // them to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ReceiverWindow::~ReceiverWindow() { DestroyWindow(window_); }

unsigned ReceiverWindow::Run(const std::function<unsigned()>& work) {
    unsigned result = 0;
    std::thread worker([&] {
        result = work();
        // Posted messages keep their order, so this one comes out after those the work posted to
        // the window earlier.
        PostMessageW(window_, kWorkDone, 0, 0);
    });
    MSG message;
    // Messages the worker sends, not posts, are delivered inside GetMessageW, so the work does not
    // block on them. The loop also ends on WM_QUIT or an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == window_ && message.message == kWorkDone) break;
        DispatchMessageW(&message);
    }
    // The join has to come before result is read, as the worker writes it.
    worker.join();
    return result;
}

LRESULT CALLBACK ReceiverWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ReceiverWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || message < WM_USER) return DefWindowProcW(window, message, wParam, lParam);
    if (message == UM_INSTALL_PROGRESS) {
        const auto* record = reinterpret_cast<const _tagTaskInfo*>(wParam);
        // The texts are copied here, so the records do not depend on the sender's memory after the
        // message is handled.
        self->installs.push_back({record->taskId, record->state.GetString(), record->percent, lParam});
    } else if (message == UM_COPY_PROGRESS) {
        self->copies.push_back(reinterpret_cast<const char*>(lParam));
    } else if (message == UM_GPK_INSTALL_STAGE) {
        self->stages.push_back(reinterpret_cast<const char*>(lParam));
    } else {
        self->notices.push_back(message);
    }
    return 0;
}

std::vector<std::wstring>& CallBackTexts() {
    static std::vector<std::wstring> texts;
    return texts;
}

void RecordText(const wchar_t* text, int) { CallBackTexts().push_back(text); }

std::wstring FromGbk(const std::string& text) {
    const int n = MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}
