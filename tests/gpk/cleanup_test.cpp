// The host's shut-down call, in a process of its own: after it the library
// runs no adb command again.
#include "QelGpk.h"
#include "phone_session.h"

#include <gtest/gtest.h>

TEST(Shutdown, EndsAdbForGood) {
    PhoneFolder phone;
    MakeReady(phone);
    QelCleanup();
    char model[16] = "keep";
    EXPECT_EQ(0, GetDeviceProductModel(model, sizeof model));
    EXPECT_STREQ("keep", model);
    QelCleanup();  // ends adb processes again, runs no kill-server
    EXPECT_EQ(std::vector<std::string>({"kill-server"}), AdbCalls(phone));
}
