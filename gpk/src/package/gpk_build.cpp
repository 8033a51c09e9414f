// BuildGpkFile: an APK, its manifest, its icon and the data part packed into
// one GPK archive through Minizip.dll.
//
// The scratch files (the manifest and the extracted icon) live in a private
// folder under the user's temp folder, never beside the output, where they
// could replace a file of the user's. A build that fails while packing
// removes the half-written archive, so that no GPK without its data remains.
#include <windows.h>

#include <string>

#include "QelGpk.h"
#include "QelUtils.h"
#include "package/minizip_binding.h"

using QelGpkSpace::QelGpkBuildElement;
using QelGpkSpace::QelGpkInfoElement;

namespace {

constexpr size_t kErrorChars = 256;

void SetError(QelGpkBuildElement* element, const wchar_t* text) {
    lstrcpynW(element->errorText, text, (int)kErrorChars);
}

bool IsFolder(const wchar_t* path) {
    const DWORD attr = GetFileAttributesW(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring LastComponent(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A new, empty folder of this build under the temp folder; removed with all
// it holds when the build ends.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH];
        wchar_t name[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, temp);
        if (n == 0 || n >= MAX_PATH || !GetTempFileNameW(temp, L"gpk", 0, name)) return;
        // The unique file name becomes the folder's name.
        if (DeleteFileW(name) && CreateDirectoryW(name, nullptr)) path_ = name;
    }
    ~ScratchFolder() {
        if (!path_.empty()) QelUtilsBase::DeleteDirectory(path_.c_str(), 1);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Exists() const { return !path_.empty(); }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

// 4 to 9 random lower-case letters, "qeltemp" should that fail.
std::wstring ManifestFileName() {
    wchar_t name[16] = {};
    const unsigned count = 4 + (unsigned)QelUtilsBase::QelBaseRand() % 6;
    return (QelUtilsBase::GetRandString(name, count) ? std::wstring(name) : std::wstring(L"qeltemp")) + L".dat";
}

bool RequestComplete(const QelGpkBuildElement* e) {
    return e->gpkPath[0] && e->apkPath[0] && e->dataPath[0] && e->copyPath[0];
}

// Packs the four parts in order; each failure names its part.
const wchar_t* PackParts(const qel_gpk::QelMinizipDllStub& zip, const QelGpkBuildElement* e,
                         const std::wstring& iconFile, const std::wstring& manifestFile) {
    if (!zip.ZipOneFile(iconFile.c_str(), e->gpkPath, L"icon.png", ZipCreateNew, e->zipProgress, e->zipText))
        return L"添加图标失败！！";
    if (!zip.ZipOneFile(manifestFile.c_str(), e->gpkPath, L"mainifest.dat", ZipAddToExisting, e->zipProgress,
                        nullptr))
        return L"添加配置文件失败！！";
    if (!zip.ZipOneFile(e->apkPath, e->gpkPath, L"application.apk", ZipAddToExisting, e->zipProgress, nullptr))
        return L"添加Apk文件失败！！";
    // A data folder keeps its own name as the first component of its entries.
    const int dataPacked =
        IsFolder(e->dataPath)
            ? zip.ZipFolder(e->dataPath, e->gpkPath, 1, ZipAddToExisting, e->zipProgress, nullptr)
            : zip.ZipOneFile(e->dataPath, e->gpkPath, nullptr, ZipAddToExisting, e->zipProgress, nullptr);
    return dataPacked ? nullptr : L"添加数据文件失败！！";
}

int Build(QelGpkBuildElement* e) {
    if (!RequestComplete(e)) {
        SetError(e, L"填写信息不完整！！请重试");
        return 0;
    }
    qel_gpk::QelMinizipDllStub zip;
    if (!zip.Load()) {
        SetError(e, L"加载Minizip.dll失败！！请联系技术人员");
        return 0;
    }
    QelGpkInfoElement info;
    ZeroMemory(&info, sizeof info);
    if (!ParseApkInfo(e->apkPath, &info)) {
        SetError(e, L"解释Apk资源失败！请检查Apk的完整性");
        return 0;
    }
    ScratchFolder scratch;
    const std::wstring manifestFile = scratch.File(ManifestFileName());
    const bool manifestWritten =
        scratch.Exists() && QelUtilsGpk::BuildGpkMainifest(&info, manifestFile.c_str(), e);
    FreeApkInfo(&info);
    if (!manifestWritten) {
        SetError(e, L"生成配置文件失败！！");
        return 0;
    }
    if (!zip.UnZipOneFile(e->apkPath, info.iconPath, scratch.Path().c_str())) {
        SetError(e, L"解压图标失败！！");
        return 0;
    }
    const wchar_t* failure = PackParts(zip, e, scratch.File(LastComponent(info.iconPath)), manifestFile);
    if (failure) {
        SetError(e, failure);
        DeleteFileW(e->gpkPath);
        return 0;
    }
    return 1;
}

}  // namespace

QELGPK_API int __cdecl BuildGpkFile(QelGpkBuildElement* element) {
    return element ? Build(element) : 0;
}
