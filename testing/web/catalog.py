"""What the stand-in's store offers: the games and saves its pages list and
its services describe, and the names of the files built for them."""

APK = {"file": "xingji.apk", "type": "apk", "name": "星际跑酷", "package": "com.tobrelin.standin.xingji",
       "version": "1.2", "versionCode": 3}
GPK = {"file": "longzhi.gpk", "type": "gpk", "name": "龙之谷 大型版", "package": "com.tobrelin.standin.longzhi",
       "version": "2.0.1", "versionCode": 21}
GAMES = [APK, GPK]

ICON = "icon.png"
SETUP = "QelSetup.exe"
# The version the update service names: the program's own unless a test
# puts another into this served file.
SETUP_VERSION = "1.0.0.1"
SETUP_VERSION_FILE = "update_version.txt"
GOOGLE_SERVICES = {0: "gs_small.apk", 1: "gs_large.apk"}

# Network saves as the save list describes them; the first one's package is
# built as a file, the second shares its game (and so its icon file).
SAVES = [
    {"file": "save1.gsv", "id": "501", "title": "通关存档", "appName": "星际跑酷",
     "packageName": "com.tobrelin.standin.xingji", "versionName": "1.2", "versionCode": "3",
     "author": "测试玩家", "fileName": "save1", "size": "999999", "dateTimeMillis": "0"},
    {"file": "save1.gsv", "id": "502", "title": "满级存档", "appName": "星际跑酷",
     "packageName": "com.tobrelin.standin.xingji", "versionName": "1.2", "versionCode": "3",
     "author": "测试玩家", "fileName": "save2", "size": "1500000", "dateTimeMillis": "1356998400000"},
]

# Game dictionary: package -> data folders; "total" makes two pages.
DICTIONARY_TOTAL = 501
DICTIONARY_PAGES = {
    1: [{"packagename": "com.tobrelin.standin.xingji", "datapaths": ["/sdcard/xingji", "/sdcard/Android/data/xj"]},
        {"packagename": "com.tobrelin.standin.longzhi", "datapaths": ["/sdcard/longzhi"]},
        # the simulated phone's game
        {"packagename": "com.example.game", "datapaths": ["/sdcard/Android/data/com.example.game"]}],
    2: [{"packagename": "com.tobrelin.standin.other", "datapaths": []}],
}

# Users the login page knows: name -> id.
USERS = {"测试玩家": "10001", "player two": "10002"}
