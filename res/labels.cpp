/*
 * Pairs label identifiers with their Japanese texts and hands the whole table to the platform when
 * ModuleResources is first called.
 */
#include "res/labels.h"

#include "platform/resource.h"

namespace qelv {
namespace {

// Texts in UTF-8 here; the platform hands them out in CP932.
const StringResource kLabels[] = {
    {IDS_NOT_SUPPORTED, "命令未サポート"},
    {IDS_CPU_NAME, "CPU名"},
    {IDS_CPU_CLOCK, "CPUクロック"},
    {IDS_CPU_COUNT, "CPU数"},
    {IDS_UNKNOWN, "不明"},
    {IDS_FILE_VERSION_TEXT, "バージョン情報"},
    {IDS_SIZE, "サイズ"},
    {IDS_CPU_INFO, "CPU情報"},
    {IDS_CPU_COUNT2, "CPU数"},
    {IDS_COMMENTS, "コメント"},
    {IDS_STATUS, "状態"},
    {IDS_FILE_NOT_FOUND, "ファイルが見つかりません"},
    {IDS_FILE_DATE, "更新日時"},
    {IDS_FIXED_FILE_VERSION, "ファイルバージョン"},
    {IDS_LANGUAGE, "言語"},
    {IDS_COMPANY, "会社名"},
    {IDS_PRODUCT, "製品名"},
    {IDS_DESCRIPTION, "説明"},
    {IDS_SOCKET, "ソケット"},
    {IDS_CLOCK, "クロック"},
    {IDS_EXTERNAL_CLOCK, "外部クロック"},
    {IDS_MAX_CACHE_SIZE, "最大キャッシュサイズ"},
    {IDS_CACHE_SPEED, "キャッシュ速度"},
    {IDS_CACHE_TYPE, "キャッシュタイプ"},
    {IDS_CACHE_CONFIGURATION, "キャッシュコンフィギュレーション"},
    {IDS_NO_DRIVER_FILES, "ドライバファイルなし"},
};

}  // namespace

HINSTANCE ModuleResources() {
  // A local static is initialized once even when threads race, so later calls just return the same
  // handle. The row count follows from the array, so a new row needs no other change here. The
  // Windows build ignores both arguments and returns its image's handle.
  static HINSTANCE handle = RegisterStringResources(kLabels, sizeof(kLabels) / sizeof(kLabels[0]));
  return handle;
}

}  // namespace qelv
