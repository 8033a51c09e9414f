// The second download manager with the library's objects linked into the
// test program, so the test stands in for the engine's calls and chooses the
// moment the status thread's poll comes.
#include "QelNet.h"
#include "core/module_folder.h"
#include "download/download_engine_stub.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qel_net::EngineTaskInfo;

const int kEngineId = 7;
const int32_t kEngineDownloading = 2;

class Manager : public QelDownloadManager2 {
public:
    using QelDownloadManager::CopyTask;
    using QelDownloadManager::InsertTask;
};

Manager* g_manager = nullptr;
int32_t g_state = 0;
uint64_t g_received = 0;

int __cdecl Query(int id, EngineTaskInfo* info) {
    if (id != kEngineId) return -1;
    const uint64_t total = 1 << 20;
    memcpy(info->bytes, &g_state, sizeof g_state);
    memcpy(info->bytes + 28, &total, sizeof total);
    memcpy(info->bytes + 36, &g_received, sizeof g_received);
    memcpy(info->bytes + 44, &g_received, sizeof g_received);
    return 0;
}

// A sample needs a tick of its own.
void NextTick() {
    const DWORD now = GetTickCount();
    while (GetTickCount() == now) Sleep(1);
}

// The engine runs the task and has bytes before its starter is back: the
// status thread polls right then.
int __cdecl Start(int id) {
    if (id != kEngineId) return -1;
    g_state = kEngineDownloading;
    g_received = 5000;
    NextTick();
    g_manager->GetDownloadTaskStatus();
    return 0;
}

}  // namespace

TEST(SecondManager, BytesOfAPollWhileTheTaskStartsAreASpeedSample) {
    qel_net::RecordModuleFolder(GetModuleHandleW(nullptr));
    Manager manager;
    ASSERT_EQ(1, manager.PrepareDownload(0));
    qel_net::DownloadEngineDllStub* engine = qel_net::DownloadEngine();
    ASSERT_TRUE(engine);
    const qel_net::DownloadEngineDllStub real = *engine;
    engine->start_task = Start;
    engine->query_task_info = Query;
    g_manager = &manager;

    qel_test::TempDir saves;
    QelDownloadSpace::_QelDownloadTask task(L"game.apk", L"http://127.0.0.1:9/game.apk");
    task.seed = task.engineTaskId = kEngineId;
    lstrcpynW(task.path, (saves.Path() + L"\\").c_str(), 260);
    ASSERT_EQ(1, manager.InsertTask(task));
    EXPECT_EQ(1, manager.StartDownload(kEngineId));
    g_received = 6000;
    NextTick();
    manager.GetDownloadTaskStatus();

    ASSERT_TRUE(manager.CopyTask(kEngineId, task));
    EXPECT_EQ(QelDownloadSpace::QelDownStatusDownloading, task.status);
    EXPECT_FLOAT_EQ(5000.0f, task.maxSpeed);
    EXPECT_FLOAT_EQ(1000.0f, task.minSpeed);
    *engine = real;
}
