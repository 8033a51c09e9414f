// Look-ups in the safety library VrbCustom.dat: the Chinese name, score and
// advice of a permission, and the rating of a package by MD5 or by score.
// Attribute values are taken from the element found, never from a
// neighbouring entry.
#include "QelUtils.h"
#include "encoded/xml_lookup.h"
#include "text/record_text.h"

#include <cstdlib>

using namespace qel_internal;

namespace {

// An absent or empty attribute leaves the field unchanged, so the caller's earlier value stays.
template <size_t N>
void CopyAttribute(const TiXmlElement* element, const char* name, wchar_t (&field)[N]) {
    const char* value = AttributeOf(element, name);
    if (value && *value) CopyToField(field, AnsiToWide(value));
}

void CopyNumber(const TiXmlElement* element, const char* name, int& field) {
    const char* value = AttributeOf(element, name);
    // Text that does not start with a number gives 0, unlike an empty value, which keeps the old
    // number.
    if (value && *value) field = atoi(value);
}

int LookUpPermission(const TiXmlDocument& document, double version, QelGpkSpace::QelApkPermission& record) {
    const TiXmlElement* root = document.FirstChildElement();
    if (!IsVersionedRoot(root, "safetylibrary", version)) return 0;
    const TiXmlElement* first = FirstChildNamed(FirstChildNamed(root, "apkpermissions"), "permissions");
    // Permissions are siblings under "apkpermissions", searched from the first one on. The first
    // entry with a matching enname decides, even if a later one is more complete.
    const TiXmlElement* found = FindByAttribute(first, "enname", FieldText(record.enname));
    const char* chinese = AttributeOf(found, "cnname");
    // The Chinese name is required and checked before anything is written, so a result of 0 leaves
    // the record unchanged. Score and advice are optional.
    if (!chinese || !*chinese) return 0;
    CopyToField(record.cnname, AnsiToWide(chinese));
    CopyNumber(found, "scores", record.scores);
    CopyAttribute(found, "suggest", record.suggest);
    return 1;
}

int LookUpRate(const TiXmlDocument& document, QelGpkSpace::QelApkRateInfo& record) {
    const TiXmlElement* root = document.FirstChildElement();
    const TiXmlElement* first = root ? root->FirstChildElement() : nullptr;
    // Both searches start after the root's first child, so that child itself is not considered as
    // a section. Both sections must exist, even when only one is used.
    const TiXmlElement* byMd5 = FollowingSiblingExactly(first, "apkmd5");
    const TiXmlElement* byScore = FollowingSiblingExactly(first, "safetylevel");
    if (!byMd5 || !byScore) return 0;
    const std::wstring md5 = FieldText(record.md5);
    // A listed MD5 takes precedence over the score, and starLevel then keeps its value. An empty
    // or unlisted MD5 falls through to the score ranges.
    if (!md5.empty()) {
        const TiXmlElement* found = FindByAttribute(byMd5->FirstChildElement(), "value", md5);
        if (found) {
            CopyAttribute(found, "rate", record.rate);
            CopyAttribute(found, "suggest", record.suggest);
            return 1;
        }
    }
    const TiXmlElement* range = FindScoreRange(byScore->FirstChildElement(), record.score);
    if (!range) return 0;
    CopyAttribute(range, "rate", record.rate);
    CopyAttribute(range, "suggest", record.suggest);
    CopyNumber(range, "starlevel", record.starLevel);
    return 1;
}

}  // namespace

int QelUtilsGpk::GetQelApkPermission(void* document, double version, QelGpkSpace::QelApkPermission* permission) {
    // The document stays the caller's and is not deleted here. It must be a TiXmlDocument passed
    // as void, such as OpenQelEncodeFile returns.
    if (!document || !permission || !permission->enname[0]) return 0;
    try {
        return LookUpPermission(*static_cast<TiXmlDocument*>(document), version, *permission);
    } catch (...) {
        return 0;
    }
}

// Unlike the permission look-up, this one takes no version and does not check the root's name.
int QelUtilsGpk::GetQelApkRate(void* document, QelGpkSpace::QelApkRateInfo* rate) {
    if (!document || !rate) return 0;
    try {
        return LookUpRate(*static_cast<TiXmlDocument*>(document), *rate);
    } catch (...) {
        return 0;
    }
}
