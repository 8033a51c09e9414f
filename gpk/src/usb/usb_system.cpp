// The PC's side of the USB discovery: device handles and I/O controls, the
// WMI look-up of serial numbers, and the removable drive of a USB device
// through SetupAPI and the Configuration Manager.
#include <windows.h>

#include <cfgmgr32.h>
#include <objbase.h>
#include <setupapi.h>
#include <wbemidl.h>
#include <winioctl.h>

#include <cwctype>
#include <string>
#include <vector>

#include "QelUtils.h"
#include "usb/usb_discovery.h"

namespace qel_gpk {
namespace {

// GUID_DEVINTERFACE_DISK
const GUID kDiskInterface = {0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
constexpr DWORD kMaxInterfaceDetail = 1024;
// The most WMI objects QueryWmiSerial takes from one answer.
constexpr ULONG kWmiBatch = 32;

// Gives the disk number behind a volume or a disk interface. A drive letter and its disk report
// the same number, which is how FindDeviceDrive gets from one to the other. On failure number
// keeps its old value.
bool StorageDeviceNumber(const wchar_t* path, DWORD& number) {
    // Access 0 is enough to ask for the number and needs no right to read or write the disk.
    HANDLE device = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    STORAGE_DEVICE_NUMBER answer = {};
    DWORD returned = 0;
    const bool ok = DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &answer, sizeof answer,
                                    &returned, nullptr) != FALSE;
    CloseHandle(device);
    if (ok) number = answer.DeviceNumber;
    return ok;
}

// Walks the disk interfaces present now and returns the device node of the one with this disk
// number, or 0 when none matches.
DEVINST FindDiskDevInst(DWORD number) {
    HDEVINFO set = SetupDiGetClassDevsW(&kDiskInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return 0;
    DEVINST found = 0;
    SP_DEVICE_INTERFACE_DATA item = {};
    item.cbSize = sizeof item;
    for (DWORD i = 0; !found && SetupDiEnumDeviceInterfaces(set, nullptr, &kDiskInterface, i, &item); ++i) {
        DWORD size = 0;
        // This call has no buffer and is expected to fail; it is made for the size it reports.
        SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &size, nullptr);
        if (size == 0 || size > kMaxInterfaceDetail) continue;
        std::vector<unsigned char> buffer(size, 0);
        auto detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // SetupAPI wants the size of the fixed structure here, not that of the buffer, and refuses
        // the call otherwise.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA info = {};
        info.cbSize = sizeof info;
        DWORD diskNumber = 0;
        // The order matters: DevicePath and info are filled by the first call, and diskNumber is
        // set by the second.
        if (SetupDiGetDeviceInterfaceDetailW(set, &item, detail, size, nullptr, &info) &&
            StorageDeviceNumber(detail->DevicePath, diskNumber) && diskNumber == number)
            found = info.DevInst;
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

// True when the instance is the first child of a device whose id names the
// vendor and product.
bool IsChildOfUsbDevice(int vendorId, DEVINST instance, int productId) {
    // This text has upper-case hex digits, so each id below is raised to upper case before the
    // search.
    const std::wstring wanted = VendorProductText(vendorId, productId);
    ULONG length = 0;
    if (CM_Get_Device_ID_List_SizeW(&length, nullptr, CM_GETIDLIST_FILTER_NONE) != CR_SUCCESS || length == 0)
        return false;
    // The list is a run of terminated strings closed by an empty one, and length counts all of its
    // characters. Should the list outgrow the buffer between the two calls, the second fails and
    // the result is false.
    std::vector<wchar_t> ids(length, L'\0');
    if (CM_Get_Device_ID_ListW(nullptr, ids.data(), length, CM_GETIDLIST_FILTER_NONE) != CR_SUCCESS) return false;
    for (const wchar_t* id = ids.data(); *id; id += wcslen(id) + 1) {
        std::wstring upper = id;
        for (wchar_t& c : upper) c = (wchar_t)towupper(c);
        if (upper.find(wanted) == std::wstring::npos) continue;
        DEVINST node = 0, child = 0;
        // The unfiltered list also names devices that are no longer plugged in. Locating those
        // fails in normal mode, and the search goes on with the next id.
        if (CM_Locate_DevNodeW(&node, const_cast<wchar_t*>(id), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS &&
            CM_Get_Child(&child, node, 0) == CR_SUCCESS && child == instance)
            return true;
    }
    return false;
}

// COM for one WMI query on this thread; a process whose COM security is
// already set keeps it.
class ComScope {
public:
    ComScope() {
        // A successful call must be matched by CoUninitialize even if COM was already running on
        // the thread. If the thread is in another apartment model the call fails, so the
        // destructor does nothing and Ready stays false.
        initialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        if (!initialized_) return;
        const HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        // Security can be set once per process, so a second query gets RPC_E_TOO_LATE and still
        // counts as ready.
        ready_ = SUCCEEDED(security) || security == RPC_E_TOO_LATE;
    }
    ~ComScope() {
        if (initialized_) CoUninitialize();
    }
    bool Ready() const { return ready_; }

private:
    bool initialized_ = false;
    bool ready_ = false;
};

// Accepts null and clears the pointer, so one clean-up path serves whichever step failed.
template <typename T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Needs a ready ComScope that outlives the call, since the interfaces must be released before COM
// is closed. The result tests whether serial is non-empty, so the caller clears it first.
bool QueryWmiSerial(const std::wstring& query, std::wstring& serial) {
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* objects = nullptr;
    // The WMI methods take BSTR arguments, which carry a length prefix that a plain literal lacks.
    BSTR space = SysAllocString(L"ROOT\\CIMV2");
    BSTR language = SysAllocString(L"WQL");
    BSTR text = SysAllocString(query.c_str());
    // Each step uses the interface the one before it delivered; the first failure skips the rest
    // and falls through to the releases.
    if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&locator))) &&
        SUCCEEDED(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
        SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)) &&
        SUCCEEDED(services->ExecQuery(language, text, WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &objects))) {
        IWbemClassObject* found[kWmiBatch] = {};
        ULONG count = 0;
        // Waits until the batch is full or the results end; count tells how many entries of found
        // are valid.
        objects->Next(WBEM_INFINITE, kWmiBatch, found, &count);
        for (ULONG i = 0; i < count; ++i) {
            VARIANT id;
            VariantInit(&id);
            // A missing or non-text DeviceID is passed over. With several matching entries the
            // last one's serial stays.
            if (SUCCEEDED(found[i]->Get(L"DeviceID", 0, &id, nullptr, nullptr)) && id.vt == VT_BSTR && id.bstrVal)
                serial = SerialFromDeviceId(id.bstrVal);
            VariantClear(&id);
            Release(found[i]);
        }
    }
    Release(objects);
    Release(services);
    Release(locator);
    SysFreeString(space);
    SysFreeString(language);
    SysFreeString(text);
    return !serial.empty();
}

class WindowsUsbSystem : public UsbSystem {
public:
    // Failure comes back as INVALID_HANDLE_VALUE, not null, and callers must test for that.
    HANDLE OpenDevice(const std::wstring& path) override {
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    void CloseDevice(HANDLE device) override { CloseHandle(device); }

    // One buffer carries the request in and the answer out, so it must be large enough for both.
    // The handle is opened without overlapped mode, so the call blocks until the driver answers.
    bool DeviceControl(HANDLE device, DWORD code, unsigned char* buffer, DWORD size, DWORD& returned) override {
        returned = 0;
        return DeviceIoControl(device, code, buffer, size, buffer, size, &returned, nullptr) != FALSE;
    }

    bool QueryUsbHubSerial(int vendorId, int productId, std::wstring& serial) override {
        serial.clear();
        ComScope com;
        return com.Ready() && QueryWmiSerial(UsbHubSerialQuery(vendorId, productId), serial);
    }

    // Goes from each removable drive letter to its disk number, from there to the disk's device
    // node, and accepts the first whose USB parent has the wanted ids. A drive that fails a step
    // is skipped.
    bool FindDeviceDrive(int vendorId, int productId, std::wstring& root) override {
        wchar_t roots[512] = {};
        const DWORD n = GetLogicalDriveStringsW(511, roots);
        // A result above 511 is the size needed, not a length written, so roots can't be used
        // then.
        if (n == 0 || n > 511) return false;
        for (const wchar_t* drive = roots; *drive; drive += wcslen(drive) + 1) {
            if (GetDriveTypeW(drive) != DRIVE_REMOVABLE) continue;
            // The question mark at index 4 becomes the drive letter. Without a trailing backslash
            // the path opens the volume itself, not its root folder.
            wchar_t volume[] = L"\\\\.\\?:";
            volume[4] = drive[0];
            DWORD number = 0;
            if (!StorageDeviceNumber(volume, number)) continue;
            const DEVINST disk = FindDiskDevInst(number);
            if (disk && IsChildOfUsbDevice(vendorId, disk, productId)) {
                // Three characters make the root, such as E:\.
                root.assign(drive, 3);
                return true;
            }
        }
        return false;
    }

    unsigned long GetDiskInformation(const std::wstring& root) override {
        return QelUtilsBase::GetDiskInformation(root.c_str());
    }
};

}  // namespace

UsbSystem& SystemUsb() {
    // Created at the first call and shared by all callers until the process ends; the class has no
    // data members, so calls share no state through it.
    static WindowsUsbSystem system;
    return system;
}

}  // namespace qel_gpk
