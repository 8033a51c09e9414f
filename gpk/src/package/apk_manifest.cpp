#include "package/apk_manifest.h"

#include <androidfw/ResourceTypes.h>
#include <utils/Unicode.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qel_gpk {
namespace {

using android::Res_value;
using android::ResTable;
using android::ResTable_config;
using android::ResXMLParser;
using android::ResXMLTree;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide texts are UTF-16");

// Public resource ids of the android: attributes the reader takes.
constexpr uint32_t kLabelAttr = 0x01010001;
constexpr uint32_t kIconAttr = 0x01010002;
constexpr uint32_t kNameAttr = 0x01010003;
constexpr uint32_t kMinSdkVersionAttr = 0x0101020c;
constexpr uint32_t kVersionCodeAttr = 0x0101021b;
constexpr uint32_t kVersionNameAttr = 0x0101021c;
constexpr uint32_t kGlEsVersionAttr = 0x01010281;
constexpr uint32_t kRequiredAttr = 0x0101028e;

constexpr size_t kLabelChars = 128;
constexpr size_t kPackageChars = 128;
constexpr size_t kVersionNameChars = 64;
constexpr size_t kIconPathChars = 260;
constexpr size_t kMinSdkNameChars = 32;
constexpr size_t kPermissionChars = 128;
constexpr int kDefaultDensity = 160;

typedef std::u16string Text;

// Copies a text into a fixed field only when it fits whole (1 to width - 1
// characters).
bool CopyWhole(wchar_t* field, size_t width, const Text& text) {
    if (text.empty() || text.size() >= width) return false;
    memcpy(field, text.data(), text.size() * sizeof(wchar_t));
    field[text.size()] = L'\0';
    return true;
}

// Copies at most width - 1 characters of a non-empty text.
void CopyCut(wchar_t* field, size_t width, const Text& text) {
    size_t n = text.size() < width ? text.size() : width - 1;
    memcpy(field, text.data(), n * sizeof(wchar_t));
    field[n] = L'\0';
}

// A string of one of the table's pools. A pool of UTF-8 asked for UTF-16
// keeps a pointer for every string it holds (megabytes for a large table),
// which its destructor walks whole; so those strings are converted here.
Text PoolText(const android::ResStringPool& pool, size_t index) {
    size_t len = 0;
    if (!pool.isUTF8()) {
        const char16_t* text = pool.stringAt(index, &len);
        return text ? Text(text, len) : Text();
    }
    const uint8_t* utf8 = reinterpret_cast<const uint8_t*>(pool.string8At(index, &len));
    const ssize_t units = utf8 ? utf8_to_utf16_length(utf8, len) : -1;
    if (units <= 0) return Text();
    Text text(units + 1, u'\0');  // the conversion ends it with a zero
    utf8_to_utf16(utf8, len, &text[0], text.size());
    text.resize(units);
    return text;
}

// Attribute reads of the current element. A value of the wrong type counts as
// absent; `wrongType` tells the two apart where the walker needs it.
class Attributes {
public:
    Attributes(const ResXMLTree& tree, const ResTable& table) : tree_(tree), table_(table) {}

    ssize_t IndexOf(uint32_t resId) const {
        const size_t count = tree_.getAttributeCount();
        for (size_t i = 0; i < count; ++i)
            if (tree_.getAttributeNameResID(i) == resId) return (ssize_t)i;
        return -1;
    }

    int32_t Integer(uint32_t resId, int32_t fallback, bool* wrongType = nullptr) const {
        if (wrongType) *wrongType = false;
        ssize_t index = IndexOf(resId);
        if (index < 0) return fallback;
        Res_value value;
        if (tree_.getAttributeValue(index, &value) < 0 || value.dataType < Res_value::TYPE_FIRST_INT ||
            value.dataType > Res_value::TYPE_LAST_INT) {
            if (wrongType) *wrongType = true;
            return fallback;
        }
        return (int32_t)value.data;
    }

    // A string value as it stands, or the string a reference resolves to
    // with the table's default choice.
    Text Resolved(ssize_t index) const {
        if (index < 0) return Text();
        Res_value value;
        if (tree_.getAttributeValue(index, &value) < 0) return Text();
        size_t len = 0;
        if (value.dataType == Res_value::TYPE_STRING) {
            const char16_t* text = tree_.getAttributeStringValue(index, &len);
            return text ? Text(text, len) : Text();
        }
        ssize_t block = table_.resolveReference(&value, 0);
        if (block < 0 || value.dataType != Res_value::TYPE_STRING) return Text();
        return PoolText(*table_.getTableStringBlock((size_t)block), value.data);
    }

    Text Resolved(uint32_t resId) const { return Resolved(IndexOf(resId)); }

    // The root's "package", which has no namespace.
    Text Package() const { return Resolved(tree_.indexOfAttribute(nullptr, "package")); }

private:
    const ResXMLTree& tree_;
    const ResTable& table_;
};

struct WalkState {
    int depth = 0;
    bool withinApplication = false;
    bool withinActivity = false;
    bool isMainActivity = false;
    bool isLauncherActivity = false;
    bool withinIntentFilter = false;
    Text activityLabel;
    Text activityIcon;
    bool cameraFeature = false;
    bool autoFocusFeature = false;
    bool requiredFlashFeature = false;
    bool motionSensorFeature = false;
    bool cameraPermission = false;
    std::vector<Text> permissions;
};

Text ElementName(const ResXMLTree& tree) {
    size_t len = 0;
    const char16_t* name = tree.getElementName(&len);
    return name ? Text(name, len) : Text();
}

void ReadRoot(const Attributes& attrs, QelGpkSpace::QelGpkInfoElement* info) {
    CopyWhole(info->updateInfo.packageName, kPackageChars, attrs.Package());
    int32_t versionCode = attrs.Integer(kVersionCodeAttr, -1);
    if (versionCode > 0) info->updateInfo.versionCode = versionCode;
    CopyWhole(info->updateInfo.versionName, kVersionNameChars, attrs.Resolved(kVersionNameAttr));
}

void ReadUsesSdk(const Attributes& attrs, QelGpkSpace::QelGpkInfoElement* info) {
    bool isText = false;
    int32_t minSdk = attrs.Integer(kMinSdkVersionAttr, -1, &isText);
    if (isText)
        CopyWhole(info->minSdkName, kMinSdkNameChars, attrs.Resolved(kMinSdkVersionAttr));
    else if (minSdk != -1)
        info->minSdkVersion = minSdk;
}

void ReadUsesFeature(const Attributes& attrs, WalkState& s, QelGpkSpace::QelGpkInfoElement* info) {
    Text name = attrs.Resolved(kNameAttr);
    if (name.empty()) {
        int32_t glEs = attrs.Integer(kGlEsVersionAttr, -1);
        info->opglVersion = glEs == 0x10000 ? 1 : glEs == 0x20000 ? 2 : 0;
        return;
    }
    bool required = attrs.Integer(kRequiredAttr, 1) != 0;
    if (name == u"android.hardware.camera") s.cameraFeature = true;
    else if (name == u"android.hardware.camera.autofocus") s.autoFocusFeature = true;
    else if (name == u"android.hardware.camera.flash" && required) s.requiredFlashFeature = true;
    else if (name == u"android.hardware.sensor.accelerometer" || name == u"android.hardware.sensor.gyroscope")
        s.motionSensorFeature = true;
}

void ReadUsesPermission(const Attributes& attrs, WalkState& s) {
    Text name = attrs.Resolved(kNameAttr);
    if (name.empty()) return;
    s.permissions.push_back(name);
    if (name == u"android.permission.CAMERA") s.cameraPermission = true;
}

void ReadApplication(const Attributes& attrs, WalkState& s, QelGpkSpace::QelGpkInfoElement* info) {
    s.withinApplication = true;
    Text label = attrs.Resolved(kLabelAttr);
    if (info->label[0] == L'\0' && !label.empty()) CopyCut(info->label, kLabelChars, label);
    if (info->iconPath[0] == L'\0') CopyWhole(info->iconPath, kIconPathChars, attrs.Resolved(kIconAttr));
}

// Skips an element's content and its own end; false when the document ended
// or broke inside it.
bool SkipElement(ResXMLTree& tree) {
    for (int open = 1; open > 0;) {
        ResXMLParser::event_code_t code = tree.next();
        if (code == ResXMLParser::END_DOCUMENT || code == ResXMLParser::BAD_DOCUMENT) return false;
        if (code == ResXMLParser::START_TAG) ++open;
        if (code == ResXMLParser::END_TAG) --open;
    }
    return true;
}

enum class StartResult { Continue, Stop, NotManifest };

StartResult OnStartTag(ResXMLTree& tree, const Attributes& attrs, WalkState& s,
                       QelGpkSpace::QelGpkInfoElement* info) {
    ++s.depth;
    const Text name = ElementName(tree);
    switch (s.depth) {
    case 1:
        if (name != u"manifest") return StartResult::NotManifest;
        ReadRoot(attrs, info);
        break;
    case 2:
        s.withinApplication = false;
        if (name == u"application") ReadApplication(attrs, s, info);
        else if (name == u"uses-sdk") ReadUsesSdk(attrs, info);
        else if (name == u"uses-feature") ReadUsesFeature(attrs, s, info);
        else if (name == u"uses-permission") ReadUsesPermission(attrs, s);
        else if (name == u"compatible-screens") {
            if (!SkipElement(tree)) return StartResult::Stop;
            s.depth = 1;
        }
        break;
    case 3:
        if (!s.withinApplication) break;
        s.withinActivity = false;
        if (name == u"activity") {
            s.withinActivity = true;
            s.activityLabel = attrs.Resolved(kLabelAttr);
            s.activityIcon = attrs.Resolved(kIconAttr);
        }
        break;
    case 4:
        if (name == u"intent-filter") s.withinIntentFilter = true;
        break;
    case 5:
        if (!s.withinIntentFilter || !s.withinActivity) break;
        if (name == u"action" && attrs.Resolved(kNameAttr) == u"android.intent.action.MAIN")
            s.isMainActivity = true;
        else if (name == u"category" && attrs.Resolved(kNameAttr) == u"android.intent.category.LAUNCHER")
            s.isLauncherActivity = true;
        break;
    }
    return StartResult::Continue;
}

// A launchable activity supplies the label, or else the icon, that the
// application left out.
void OnEndTag(WalkState& s, QelGpkSpace::QelGpkInfoElement* info) {
    --s.depth;
    if (s.depth < 2) {
        s.withinApplication = false;
    } else if (s.depth == 2) {
        if (s.withinActivity && s.isMainActivity && s.isLauncherActivity) {
            bool labelTaken = info->label[0] == L'\0' && !s.activityLabel.empty();
            if (labelTaken) CopyCut(info->label, kLabelChars, s.activityLabel);
            if (!labelTaken && info->iconPath[0] == L'\0') CopyWhole(info->iconPath, kIconPathChars, s.activityIcon);
        }
        s.withinActivity = s.isMainActivity = s.isLauncherActivity = false;
    } else if (s.depth == 3) {
        s.withinIntentFilter = false;
    }
}

void StoreDensities(const ResTable& table, QelGpkSpace::QelGpkInfoElement* info) {
    android::Vector<ResTable_config> configs;
    table.getConfigurations(&configs);
    std::set<int> densities;
    for (size_t i = 0; i < configs.size(); ++i)
        densities.insert(configs[i].density == 0 ? kDefaultDensity : (int)configs[i].density);
    if (densities.empty()) return;
    int* array = static_cast<int*>(calloc(densities.size(), sizeof(int)));
    if (!array) return;
    int n = 0;
    for (int density : densities) array[n++] = density;
    info->densities = array;
    info->densityCount = n;
}

void StorePermissions(const std::vector<Text>& names, QelGpkSpace::QelGpkInfoElement* info) {
    if (names.empty()) return;
    auto array = static_cast<wchar_t(*)[kPermissionChars]>(calloc(names.size(), sizeof(wchar_t[kPermissionChars])));
    if (!array) return;
    for (size_t i = 0; i < names.size(); ++i) CopyCut(array[i], kPermissionChars, names[i]);
    info->permissions = array;
    info->permissionCount = (int)names.size();
}

void StoreAfterWalk(const WalkState& s, const ResTable& table, QelGpkSpace::QelGpkInfoElement* info) {
    if (s.cameraPermission && !s.cameraFeature && !s.autoFocusFeature && !s.requiredFlashFeature)
        info->autoFocus = 1;
    if (s.motionSensorFeature) info->sensorGravity = 1;
    StoreDensities(table, info);
    StorePermissions(s.permissions, info);
}

uint32_t Read32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// The dependency reads a table entry's value at the entry's own 16-bit size
// without checking it against the end of the data, so a damaged table makes
// it read up to 64 KiB past the last byte. It parses copies with a zeroed
// tail that long, which keeps every such read inside memory of ours (zeros
// read as an empty value).
constexpr size_t kReadSlack = QelGpkSpace::kApkTableZeroTail;

struct FreeBytes {
    void operator()(uint8_t* bytes) const { free(bytes); }
};
using SlackCopy = std::unique_ptr<uint8_t, FreeBytes>;

// From calloc: memory fresh from the system is zero already, so the tail
// costs nothing until it is read.
SlackCopy WithReadSlack(const void* data, size_t size) {
    SlackCopy copy(static_cast<uint8_t*>(calloc(size + kReadSlack, 1)));
    if (copy) memcpy(copy.get(), data, size);
    return copy;
}

// The dependency ends the whole process, instead of rejecting the table, on
// a package chunk whose id is above 255. Such tables are refused here first,
// walking the top-level chunks the way the dependency does.
bool PackageIdsInRange(const void* resources, size_t size) {
    constexpr uint16_t kPackageChunk = 0x0200;
    constexpr size_t kChunkHeader = 8;
    const uint8_t* table = static_cast<const uint8_t*>(resources);
    if (size < 12) return true;  // too short: the dependency rejects it
    const size_t headerSize = Read16(table + 2);
    const size_t total = Read32(table + 4);
    if (headerSize > total || total > size) return true;  // likewise
    for (size_t at = headerSize; at + kChunkHeader <= total;) {
        const size_t chunkSize = Read32(table + at + 4);
        if (chunkSize < kChunkHeader || chunkSize > total - at) break;  // the dependency stops here
        if (Read16(table + at) == kPackageChunk && chunkSize >= 12 && Read32(table + at + 8) > 255) return false;
        at += chunkSize;
    }
    return true;
}

}  // namespace

bool ReadApkManifest(const void* manifest, size_t manifestSize, const void* resources, size_t resourcesSize,
                     QelGpkSpace::QelGpkInfoElement* info, bool resourcesZeroTailed) {
    if (!manifest || !resources || !info || !PackageIdsInRange(resources, resourcesSize)) return false;
    const SlackCopy manifestCopy = WithReadSlack(manifest, manifestSize);
    const SlackCopy resourcesCopy = resourcesZeroTailed ? nullptr : WithReadSlack(resources, resourcesSize);
    if (!manifestCopy || (!resourcesZeroTailed && !resourcesCopy)) return false;
    ResXMLTree tree;
    ResTable table;
    if (tree.setTo(manifestCopy.get(), manifestSize, false) != android::OK ||
        table.add(resourcesZeroTailed ? resources : resourcesCopy.get(), resourcesSize) != android::OK)
        return false;

    Attributes attrs(tree, table);
    WalkState state;
    ResXMLParser::event_code_t code;
    while ((code = tree.next()) != ResXMLParser::END_DOCUMENT && code != ResXMLParser::BAD_DOCUMENT) {
        if (code == ResXMLParser::START_TAG) {
            StartResult result = OnStartTag(tree, attrs, state, info);
            if (result == StartResult::NotManifest) return false;
            if (result == StartResult::Stop) break;
        } else if (code == ResXMLParser::END_TAG) {
            OnEndTag(state, info);
        }
    }
    StoreAfterWalk(state, table, info);
    return true;
}

}  // namespace qel_gpk
