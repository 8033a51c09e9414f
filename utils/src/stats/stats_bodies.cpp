// Statistics bodies: "QELVER=1000", a tag, and the form-body text code of
// the record's JSON in the styled writer's layout.
#include "QelUtils.h"
#include "coding/text_code.h"
#include "coding/text_convert.h"
#include "core/no_throw.h"
#include "text/json_text.h"
#include "text/record_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace qel_internal;

namespace {

// TaggedBody puts this first. The tags start with an ampersand, so the result reads as form
// fields, for example QELVER=1000&PHONEINFO= and then the encoded JSON.
const char kVersionField[] = "QELVER=1000";
// Counted in bytes of the converted text, not in characters.
const size_t kAnsiLimit = 127;

bool IsEmpty(const char* text) { return !text || !*text; }

// Gives the caller its own malloc copy, with one byte more than the text for the closing zero.
// *out is written only on success, so after a 0 it still holds what the caller put there.
int HandOut(const std::string& text, char** out) {
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    if (!copy) return 0;
    memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    return 1;
}

// Common last step of the tagged builders: JSON text, then encoding, then prefix and tag in front.
// The tag and version stay unencoded.
int TaggedBody(const char* tag, const Json::Value& object, char** out) {
    const std::string json = JsonStyledText(object);
    // An empty text counts as a failed conversion, so no body with an empty value is handed out.
    if (json.empty()) return 0;
    return HandOut(kVersionField + std::string(tag) + QelTextEncode(json, 1), out);
}

// hostId must not be null here; each builder checks it with IsEmpty before calling. Json::Value
// keeps members sorted by key, so the order in which builders assign them has no effect on the
// object.
Json::Value Start(const char* hostId) {
    Json::Value object(Json::objectValue);
    object["hostid"] = hostId;
    return object;
}

// Value kinds of the bodies.
Json::Value Uint(unsigned int value) { return Json::Value(Json::UInt(value)); }
// Reduces every nonzero value to 1, so a 5 in the record is sent as 1.
Json::Value Flag(int value) { return Json::Value(value ? 1 : 0); }
// Sends a 64-bit number as JSON text, so 8589934592 appears in quotes and keeps all its digits
// with readers that hold numbers as doubles.
Json::Value Decimal(unsigned long long value) { return Json::Value(std::to_string(value)); }

// A dash stands for an empty value in the bodies, so a reader can tell that the field was present
// but had no content.
std::string Dash(const std::string& text) { return text.empty() ? std::string("-") : text; }
template <size_t N>
std::string Dash(const char (&field)[N]) { return Dash(FieldText(field)); }
// For optional arguments: null and empty text both give the dash. The null test must come first,
// as a std::string cannot be built from null.
std::string DashArgument(const char* text) { return IsEmpty(text) ? std::string("-") : std::string(text); }

// A failed conversion returns null and is treated like an empty field, so it also ends up as a
// dash.
template <size_t N>
std::string Utf8OrDash(const wchar_t (&field)[N]) {
    std::unique_ptr<char[]> utf8 = WideToUtf8(FieldText(field).c_str());
    return Dash(utf8 ? std::string(utf8.get()) : std::string());
}

// Converts to the ANSI code page and then cuts to kAnsiLimit bytes: 200 bytes become 127, and
// shorter text passes unchanged. Empty text stays empty unless the caller adds Dash.
template <size_t N>
std::string Ansi(const wchar_t (&field)[N]) { return WideToAnsi(FieldText(field)).substr(0, kAnsiLimit); }

}  // namespace

// The keys match the attributes of the UiApplyInfo element, so a record read by
// ReadStatsUIApplyInfoTemp can be passed on as it is. The record is only read, and a null or empty
// host id gives 0 without touching *out.
int QelUtilsStats::BuildQelInstallerUiRecordStats(QelStatsSpace::QELInstallerUIApplyInfo& r, const char* hostId,
                                                  char** out) {
    if (IsEmpty(hostId) || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["clickcount_detail"] = r.clickcount_detail;
        o["clickcount_phoneorsd"] = r.clickcount_phoneorsd;
        o["clickcount_delete"] = r.clickcount_delete;
        o["clickcount_choosechange"] = r.clickcount_choosechange;
        o["clickcount_popuplist"] = r.clickcount_popuplist;
        o["clickcount_install"] = r.clickcount_install;
        o["clickcount_uninstall"] = r.clickcount_uninstall;
        o["installcount_once"] = r.installcount_once;
        o["installtime_once"] = r.installtime_once;
        o["runtime_once"] = r.runtime_once;
        return TaggedBody("&UIRECORDINFO=", o, out);
    });
}

// Sends the same 16 counters that the guide file stores. All of them go out as signed JSON
// numbers, including runtime_once, which the file reader parses as unsigned text.
int QelUtilsStats::BuildQelInstallerUiGuideStats(QelStatsSpace::QelGuideStatictic& r, const char* hostId,
                                                 char** out) {
    if (IsEmpty(hostId) || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["clickcount_cancel"] = r.clickcount_cancel;
        o["initpage_startconnectphone"] = r.initpage_startconnectphone;
        o["clickcount_notsupport_retry"] = r.clickcount_notsupport_retry;
        o["clickcount_retry_retry"] = r.clickcount_retry_retry;
        o["clickcount_connected_ok"] = r.clickcount_connected_ok;
        o["clickcount_installdriver_retry"] = r.clickcount_installdriver_retry;
        o["clickcount_installdriver_cancel"] = r.clickcount_installdriver_cancel;
        o["clickcount_debugmode_check"] = r.clickcount_debugmode_check;
        o["clickcount_debugmode_next"] = r.clickcount_debugmode_next;
        o["clickcount_savemode_check"] = r.clickcount_savemode_check;
        o["clickcount_savemode_next"] = r.clickcount_savemode_next;
        o["clickcount_retry_feedback"] = r.clickcount_retry_feedback;
        o["clickcount_notsupport_feedback"] = r.clickcount_notsupport_feedback;
        o["clickcount_notsupport_baidudriver"] = r.clickcount_notsupport_baidudriver;
        o["clickcount_notsupport_gotodebugmode"] = r.clickcount_notsupport_gotodebugmode;
        o["runtime_once"] = r.runtime_once;
        return TaggedBody("&UIGUIDEINFO=", o, out);
    });
}

// Unlike the two builders above, this one takes the record by pointer, so null is checked together
// with the other arguments.
int QelUtilsStats::BuildQelGuideInfoStats(QelStatsSpace::QelGuideUIStats* r, const char* hostId, char** out) {
    if (IsEmpty(hostId) || !r || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["guide_usb_vid"] = Uint(r->guide_usb_vid);
        o["guide_usb_pid"] = Uint(r->guide_usb_pid);
        // The conversion and cut run first and the dash test last, so text that converts to
        // nothing is also sent as a dash.
        o["guide_usb_sn"] = Dash(Ansi(r->guide_usb_sn));
        o["guide_usb_desc"] = Dash(Ansi(r->guide_usb_desc));
        o["guide_status"] = r->guide_status;
        o["errorcode"] = r->errorcode;
        o["cp_page_unconnect"] = r->cp_page_unconnect;
        o["cp_page_init"] = r->cp_page_init;
        o["cp_page_installdriver"] = r->cp_page_installdriver;
        o["cp_page_debugmode"] = r->cp_page_debugmode;
        o["cp_page_savemode"] = r->cp_page_savemode;
        o["cp_page_waitconnect"] = r->cp_page_waitconnect;
        o["cp_page_connected"] = r->cp_page_connected;
        o["cp_page_retry"] = r->cp_page_retry;
        o["cp_page_notsupport"] = r->cp_page_notsupport;
        o["cp_page_installapp"] = r->cp_page_installapp;
        return TaggedBody("&GUIDEINFO=", o, out);
    });
}

// The names are sent without the dash rule, so an empty package or version name stays an empty
// JSON string.
int QelUtilsStats::BuildQelUpdateInfoStats(QelStatsSpace::QelApkUpdateStats* r, const char* hostId, char** out) {
    if (IsEmpty(hostId) || !r || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["packagename"] = FieldText(r->packagename);
        o["versionname"] = FieldText(r->versionname);
        // The cast makes the number unsigned in the JSON: a stored -1 would be sent as 4294967295.
        o["versioncode"] = Uint(static_cast<unsigned>(r->versioncode));
        o["source"] = Uint(static_cast<unsigned>(r->source));
        return TaggedBody("&APKUPDATEINFO=", o, out);
    });
}

// Numbers go out as stored, while build and pcosver are cut to the ANSI limit and may be empty
// strings, as no dash is put in for them.
int QelUtilsStats::BuildQelInstallerPcClientStats(QelStatsSpace::QelInstallerPcInfoStats* r, const char* hostId,
                                                  char** out) {
    if (IsEmpty(hostId) || !r || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["softtype"] = r->softtype;
        o["softver"] = r->softver;
        o["softenviro"] = r->softenviro;
        o["build"] = Ansi(r->build);
        o["origin"] = r->origin;
        o["pcosver"] = Ansi(r->pcosver);
        o["cpubit"] = r->cpubit;
        return TaggedBody("&PCCLIENTINFO=", o, out);
    });
}

// The text fields follow the dash rule, and both sizes are sent as decimal text and not as JSON
// numbers.
int QelUtilsStats::BuildQelInstallerPhoneStats(QelStatsSpace::QelInstallerPhoneInfoStats* r, const char* hostId,
                                               char** out) {
    if (IsEmpty(hostId) || !r || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["model"] = Dash(r->model);
        o["imei"] = Dash(r->imei);
        o["osinfo"] = Dash(r->osinfo);
        o["cputype"] = Dash(r->cputype);
        o["dpi"] = Dash(r->dpi);
        o["osver"] = r->osver;
        // Constant dashes: both keys are part of this body, but no value for them is taken from
        // the record.
        o["pid"] = "-";
        o["vid"] = "-";
        o["datasize"] = Decimal(r->datasize);
        o["sdsize"] = Decimal(r->sdsize);
        return TaggedBody("&PHONEINFO=", o, out);
    });
}

// The phone's imei comes as an argument because it is not taken from the install record; null or
// empty text is allowed and becomes a dash.
int QelUtilsStats::BuildQelInstallerInstallStats(QelStatsSpace::AppInstallStats* r, const char* hostId,
                                                 const char* imei, char** out) {
    if (IsEmpty(hostId) || !r || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["imei"] = DashArgument(imei);
        o["appname"] = Dash(r->appname);
        o["packagename"] = Dash(r->packagename);
        o["appver"] = Dash(r->appver);
        o["appcrc32"] = Dash(r->appcrc32);
        o["appsize"] = Decimal(r->appsize);
        o["operate"] = r->operate;
        o["apptype"] = r->apptype;
        o["time"] = Uint(r->time);
        // Sent as stored, whereas the download body reduces its status to 0 or 1.
        o["status"] = r->status;
        o["errorcode"] = r->errorcode;
        return TaggedBody("&INSTALLINFO=", o, out);
    });
}

// The name and the url are wide text and are converted to UTF-8, so characters outside the ANSI
// code page are kept. The two IP fields are sent without the dash rule and may be empty.
int QelUtilsStats::BuildQelDownloadFileStats(QelStatsSpace::QelDownloadFileStats* r, const char* hostId,
                                             char** out) {
    if (IsEmpty(hostId) || !r || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["appname"] = Utf8OrDash(r->appname);
        o["url"] = Utf8OrDash(r->url);
        o["localip"] = FieldText(r->localip);
        o["serverip"] = FieldText(r->serverip);
        o["maxspeed"] = r->maxspeed;
        o["minspeed"] = r->minspeed;
        o["speed"] = r->speed;
        o["time"] = r->time;
        o["status"] = Flag(r->status);
        o["errorcode"] = Uint(static_cast<unsigned>(r->errorcode));
        return TaggedBody("&DOWNLOADINFO=", o, out);
    });
}

// Both status values pass through Flag, so the body holds only 0 or 1 for them.
int QelUtilsStats::BuildQelWdjConnectStats(QelStatsSpace::QelWdjConnectStats* r, const char* hostId, char** out) {
    if (IsEmpty(hostId) || !r || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["imei"] = Dash(r->imei);
        o["connect_status"] = Flag(r->connect_status);
        o["cancel_by_user"] = Flag(r->cancel_by_user);
        o["elapsed_time"] = Uint(r->elapsed_time);
        o["errorcode"] = Uint(r->errorcode);
        return TaggedBody("&WDJCONNECTINFO=", o, out);
    });
}

// Differs from the other builders: the result is the encoded JSON alone, without version field or
// tag, so it goes straight to HandOut and not through TaggedBody.
int QelUtilsStats::BuildQelErrorLogcatStats(const char* hostId, const char* packageName, int errorCode,
                                            const char* imei, char** out) {
    if (IsEmpty(hostId) || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value o = Start(hostId);
        o["imei"] = DashArgument(imei);
        o["packagename"] = DashArgument(packageName);
        o["errorcode"] = errorCode;
        const std::string json = JsonStyledText(o);
        return json.empty() ? 0 : HandOut(QelTextEncode(json, 1), out);
    });
}

// Fills the part of an install record that the package information can supply. operate, time,
// status and errorcode are not touched and remain the caller's to set.
int QelUtilsStats::GetQelInstallStatsInfo(QelStatsSpace::AppInstallStats* record,
                                          QelGpkSpace::QelGpkInfoElement* info) {
    if (!record || !info) return 0;
    return NoThrow(0, [&] {
        std::unique_ptr<char[]> label = WideToUtf8(FieldText(info->label).c_str());
        // A label that is empty or cannot be converted leaves the earlier appname in place; the
        // version below follows the same rule, while packagename is overwritten in either case.
        if (label && *label.get()) CopyToField(record->appname, label.get());
        std::unique_ptr<char[]> version = WideToUtf8(FieldText(info->updateInfo.versionName).c_str());
        if (version && *version.get()) CopyToField(record->appver, version.get());
        CopyToField(record->packagename, WideToAnsi(FieldText(info->updateInfo.packageName)));
        // Equal, nonzero sizes give apptype 1, and appcrc32 keeps its old content. With fileSize
        // 5000 and appSize 5000 the type is 1; with 5000 and 4000, or with fileSize 0, it is 0 and
        // the checksum is written.
        if (info->fileSize != 0 && info->fileSize == static_cast<unsigned int>(info->appSize)) {
            record->apptype = 1;
        } else {
            record->apptype = 0;
            // Eight padded hex digits and a zero need 9 of the 16 characters; 0x1A2B becomes
            // 00001a2b.
            char crc[16];
            snprintf(crc, sizeof crc, "%08x", info->apkCrc32);
            CopyToField(record->appcrc32, crc);
        }
        record->appsize = info->fileSize;
        return 1;
    });
}

void QelUtilsStats::ReleaseQelStatsBuffer(char* buffer) { QelUtilsBase::FreeOneFileR(buffer); }
