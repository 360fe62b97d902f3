#include "res/labels.h"

#include "platform/resource.h"

namespace qelv {
namespace {

// Texts in UTF-8 here; the platform hands them out in CP932.
const StringResource kLabels[] = {
    {IDS_NOT_SUPPORTED, u8"命令未サポート"},
    {IDS_CPU_NAME, u8"CPU名"},
    {IDS_CPU_CLOCK, u8"CPUクロック"},
    {IDS_CPU_COUNT, u8"CPU数"},
    {IDS_UNKNOWN, u8"不明"},
    {IDS_FILE_VERSION_TEXT, u8"バージョン情報"},
    {IDS_SIZE, u8"サイズ"},
    {IDS_CPU_INFO, u8"CPU情報"},
    {IDS_CPU_COUNT2, u8"CPU数"},
    {IDS_COMMENTS, u8"コメント"},
    {IDS_STATUS, u8"状態"},
    {IDS_FILE_NOT_FOUND, u8"ファイルが見つかりません"},
    {IDS_FILE_DATE, u8"更新日時"},
    {IDS_FIXED_FILE_VERSION, u8"ファイルバージョン"},
    {IDS_LANGUAGE, u8"言語"},
    {IDS_COMPANY, u8"会社名"},
    {IDS_PRODUCT, u8"製品名"},
    {IDS_DESCRIPTION, u8"説明"},
    {IDS_SOCKET, u8"ソケット"},
    {IDS_CLOCK, u8"クロック"},
    {IDS_EXTERNAL_CLOCK, u8"外部クロック"},
    {IDS_MAX_CACHE_SIZE, u8"最大キャッシュサイズ"},
    {IDS_CACHE_SPEED, u8"キャッシュ速度"},
    {IDS_CACHE_TYPE, u8"キャッシュタイプ"},
    {IDS_CACHE_CONFIGURATION, u8"キャッシュコンフィギュレーション"},
    {IDS_NO_DRIVER_FILES, u8"ドライバファイルなし"},
};

}  // namespace

HINSTANCE ModuleResources() {
  static HINSTANCE handle = RegisterStringResources(kLabels, sizeof(kLabels) / sizeof(kLabels[0]));
  return handle;
}

}  // namespace qelv
