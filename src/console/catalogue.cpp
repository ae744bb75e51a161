// The message catalogue: every message of the program's own, in Japanese as
// the Shift-JIS (code page 932) bytes that the console and the trace log
// carry (each shows its text in UTF-8 above it), and in English.  An English
// text has the same conversions in the same order and ends the same way as
// its Japanese text: a question in "(Y/N)", a progress or waiting line in
// "\r" only.
#include "console/catalogue.h"

#include "console/cp932.h"
#include "diskregen/text.h"

namespace {

// (ディスケット/モジュール再生プログラム　バージョン %s)\n
const char kMsgTitle[] = "(\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g/\x83\x82\x83""W\x83\x85\x81""[\x83\x8B\x8D\xC4\x90\xB6\x83""v\x83\x8D\x83""O\x83\x89\x83\x80\x81""@\x83""o\x81""[\x83""W\x83\x87\x83\x93"" %s)\n";

// Processed on %s at %s\n
const char kMsgProcessedOn[] = "Processed on %s at %s\n";

// ディスケットを作成中です．．．\n
const char kMsgCreatingDiskette[] = "\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g\x82\xF0\x8D\xEC\x90\xAC\x92\x86\x82\xC5\x82\xB7\x81""D\x81""D\x81""D\n";

// ディスケットの作成が終了しました          \n
const char kMsgDisketteDone[] = "\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g\x82\xCC\x8D\xEC\x90\xAC\x82\xAA\x8F""I\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD""          \n";

// 作成が %.0f％ 完了しました\r
const char kMsgProgress[] = "\x8D\xEC\x90\xAC\x82\xAA"" %.0f\x81\x93"" \x8A\xAE\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD""\r";

// このプログラムの実行には %sが必要です\nファイルのはいったディスケットを手元に用意してください\n
const char kMsgFileNeeded[] = "\x82\xB1\x82\xCC\x83""v\x83\x8D\x83""O\x83\x89\x83\x80\x82\xCC\x8E\xC0\x8D""s\x82\xC9\x82\xCD"" %s\x82\xAA\x95""K\x97""v\x82\xC5\x82\xB7""\n\x83""t\x83""@\x83""C\x83\x8B\x82\xCC\x82\xCD\x82\xA2\x82\xC1\x82\xBD\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g\x82\xF0\x8E\xE8\x8C\xB3\x82\xC9\x97""p\x88\xD3\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2""\n";

// データを読み込んでいます。お待ちください。\r
const char kMsgReadingData[] = "\x83""f\x81""[\x83""^\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xF1\x82\xC5\x82\xA2\x82\xDC\x82\xB7\x81""B\x82\xA8\x91\xD2\x82\xBF\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81""B\r";

// 処理を続けますか？（Y/N）
const char kMsgContinue[] = "\x8F\x88\x97\x9D\x82\xF0\x91\xB1\x82\xAF\x82\xDC\x82\xB7\x82\xA9\x81""H\x81""iY/N\x81""j";

// ディスケット上のファイルはすべて削除されます。\n処理を続けてよいですか？（Y/N）
const char kMsgEraseConfirm[] = "\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g\x8F\xE3\x82\xCC\x83""t\x83""@\x83""C\x83\x8B\x82\xCD\x82\xB7\x82\xD7\x82\xC4\x8D\xED\x8F\x9C\x82\xB3\x82\xEA\x82\xDC\x82\xB7\x81""B\n\x8F\x88\x97\x9D\x82\xF0\x91\xB1\x82\xAF\x82\xC4\x82\xE6\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81""H\x81""iY/N\x81""j";

// これから作成する%sは、無断複製・貸ソフト禁止扱いとなります。\n(著作権侵害は刑罰に処せられることがあります)\n\n上記取扱いに同意しますか？（Y/N）
const char kMsgCopyNotice[] = "\x82\xB1\x82\xEA\x82\xA9\x82\xE7\x8D\xEC\x90\xAC\x82\xB7\x82\xE9""%s\x82\xCD\x81""A\x96\xB3\x92""f\x95\xA1\x90\xBB\x81""E\x91\xDD\x83\x5C\x83""t\x83""g\x8B\xD6\x8E""~\x88\xB5\x82\xA2\x82\xC6\x82\xC8\x82\xE8\x82\xDC\x82\xB7\x81""B\n(\x92\x98\x8D\xEC\x8C\xA0\x90""N\x8A""Q\x82\xCD\x8C""Y\x94\xB1\x82\xC9\x8F\x88\x82\xB9\x82\xE7\x82\xEA\x82\xE9\x82\xB1\x82\xC6\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7"")\n\n\x8F\xE3\x8B""L\x8E\xE6\x88\xB5\x82\xA2\x82\xC9\x93\xAF\x88\xD3\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81""H\x81""iY/N\x81""j";

// ディスケット
const char kMsgWordDiskette[] = "\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g";

// %sを\nドライブ%sに入れて改行キーを押してください\n
const char kMsgInsertDiskette[] = "%s\x82\xF0""\n\x83""h\x83\x89\x83""C\x83""u%s\x82\xC9\x93\xFC\x82\xEA\x82\xC4\x89\xFC\x8D""s\x83""L\x81""[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2""\n";

// フォーマット済みの新しいディスケット
const char kMsgNewDiskette[] = "\x83""t\x83""H\x81""[\x83""}\x83""b\x83""g\x8D\xCF\x82\xDD\x82\xCC\x90""V\x82\xB5\x82\xA2\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g";

// 作成用ディスケット
const char kMsgTargetDiskette[] = "\x8D\xEC\x90\xAC\x97""p\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g";

// プログラム(%s)の入っているディスケット
const char kMsgProgramDiskette[] = "\x83""v\x83\x8D\x83""O\x83\x89\x83\x80""(%s)\x82\xCC\x93\xFC\x82\xC1\x82\xC4\x82\xA2\x82\xE9\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g";

// ファイル(%s)の入っているディスケット
const char kMsgFileDiskette[] = "\x83""t\x83""@\x83""C\x83\x8B""(%s)\x82\xCC\x93\xFC\x82\xC1\x82\xC4\x82\xA2\x82\xE9\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g";

// ＣＲＣエラーがおきました\n
const char kMsgCrcError[] = "\x82""b\x82""q\x82""b\x83""G\x83\x89\x81""[\x82\xAA\x82\xA8\x82\xAB\x82\xDC\x82\xB5\x82\xBD""\n";

// ファイル %s がみつかりません\n
const char kMsgFileNotFound[] = "\x83""t\x83""@\x83""C\x83\x8B"" %s \x82\xAA\x82\xDD\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1""\n";

// ファイルの入出力エラーがおきました\n
const char kMsgFileIoError[] = "\x83""t\x83""@\x83""C\x83\x8B\x82\xCC\x93\xFC\x8F""o\x97\xCD\x83""G\x83\x89\x81""[\x82\xAA\x82\xA8\x82\xAB\x82\xDC\x82\xB5\x82\xBD""\n";

// ファイル %s をオープンできません\n
const char kMsgCannotOpen[] = "\x83""t\x83""@\x83""C\x83\x8B"" %s \x82\xF0\x83""I\x81""[\x83""v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1""\n";

// ファイル %s が正しくありません\n
const char kMsgFileInvalid[] = "\x83""t\x83""@\x83""C\x83\x8B"" %s \x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1""\n";

// ディスケット入出力時にエラーが起きました\n
const char kMsgDisketteIoError[] = "\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g\x93\xFC\x8F""o\x97\xCD\x8E\x9E\x82\xC9\x83""G\x83\x89\x81""[\x82\xAA\x8B""N\x82\xAB\x82\xDC\x82\xB5\x82\xBD""\n";

// このプログラムは同じディレクトリーに%sが必要です\n
const char kMsgNeedInDirectory[] = "\x82\xB1\x82\xCC\x83""v\x83\x8D\x83""O\x83\x89\x83\x80\x82\xCD\x93\xAF\x82\xB6\x83""f\x83""B\x83\x8C\x83""N\x83""g\x83\x8A\x81""[\x82\xC9""%s\x82\xAA\x95""K\x97""v\x82\xC5\x82\xB7""\n";

// パラメーター %s が無効です\n
const char kMsgInvalidParameter[] = "\x83""p\x83\x89\x83\x81\x81""[\x83""^\x81""[ %s \x82\xAA\x96\xB3\x8C\xF8\x82\xC5\x82\xB7""\n";

// *** Process terminated on %s at %s\n
const char kMsgTerminated[] = "*** Process terminated on %s at %s\n";

// メモリーが足りないため処理を中断しました\n
const char kMsgNoMemory[] = "\x83\x81\x83\x82\x83\x8A\x81""[\x82\xAA\x91\xAB\x82\xE8\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92""f\x82\xB5\x82\xDC\x82\xB5\x82\xBD""\n";

// ディスケットが正しくないため処理を中断しました。\n
const char kMsgBadDiskette[] = "\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92""f\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81""B\n";

// データ・ファイル内にフォーマット・エラーがあるため処理を中断しました\n
const char kMsgDataFormatError[] = "\x83""f\x81""[\x83""^\x81""E\x83""t\x83""@\x83""C\x83\x8B\x93\xE0\x82\xC9\x83""t\x83""H\x81""[\x83""}\x83""b\x83""g\x81""E\x83""G\x83\x89\x81""[\x82\xAA\x82\xA0\x82\xE9\x82\xBD\x82\xDF\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92""f\x82\xB5\x82\xDC\x82\xB5\x82\xBD""\n";

// ディスケットのタイプが正しくないため処理を中断しました\n
const char kMsgWrongDisketteType[] = "\x83""f\x83""B\x83""X\x83""P\x83""b\x83""g\x82\xCC\x83""^\x83""C\x83""v\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92""f\x82\xB5\x82\xDC\x82\xB5\x82\xBD""\n";

// 無断複製・貸ソフト禁止の取扱いに同意が得られなかったので処理を中断しました\n
const char kMsgNoticeRefused[] = "\x96\xB3\x92""f\x95\xA1\x90\xBB\x81""E\x91\xDD\x83\x5C\x83""t\x83""g\x8B\xD6\x8E""~\x82\xCC\x8E\xE6\x88\xB5\x82\xA2\x82\xC9\x93\xAF\x88\xD3\x82\xAA\x93\xBE\x82\xE7\x82\xEA\x82\xC8\x82\xA9\x82\xC1\x82\xBD\x82\xCC\x82\xC5\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92""f\x82\xB5\x82\xDC\x82\xB5\x82\xBD""\n";

// input files are 
const char kMsgInputFiles[] = "input files are ";

// このプログラムにはデータ・セットがありません。diskpack create で作成してください\n
const char kMsgNoDataSet[] = "\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xC9\x82\xCD\x83""f\x81[\x83^\x81""E\x83Z\x83""b\x83g\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81""Bdiskpack create \x82\xC5\x8D\xEC\x90\xAC\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\n";

// シグナル %s を受けたため処理を中断しました\n
const char kMsgInterrupted[] = "\x83V\x83O\x83i\x83\x8B %s \x82\xF0\x8E\xF3\x82\xAF\x82\xBD\x82\xBD\x82\xDF\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92""f\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n";

// 改行キーを押すとウィンドウが閉じます。
const char kMsgCloseWindow[] = "\x89\xFC\x8D\x73\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB7\x82\xC6\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xAA\x95\xC2\x82\xB6\x82\xDC\x82\xB7\x81\x42";

constexpr const char* kJapanese[MSG_COUNT] = {
    kMsgTitle,          kMsgProcessedOn,      kMsgCreatingDiskette, kMsgDisketteDone,    kMsgProgress,
    kMsgFileNeeded,     kMsgReadingData,      kMsgContinue,         kMsgEraseConfirm,    kMsgCopyNotice,
    kMsgWordDiskette,   kMsgInsertDiskette,   kMsgNewDiskette,      kMsgTargetDiskette,  kMsgProgramDiskette,
    kMsgFileDiskette,   kMsgCrcError,         kMsgFileNotFound,     kMsgFileIoError,     kMsgCannotOpen,
    kMsgFileInvalid,    kMsgDisketteIoError,  kMsgNeedInDirectory,  kMsgInvalidParameter, kMsgTerminated,
    kMsgNoMemory,       kMsgBadDiskette,      kMsgDataFormatError,  kMsgWrongDisketteType, kMsgNoticeRefused,
    kMsgInputFiles,     kMsgNoDataSet,        kMsgInterrupted,      kMsgCloseWindow,
};

// The English texts.  A stop's message follows "name: " and so reads as the
// rest of a sentence: lower case, no full stop.  The progress line is as
// long as the Japanese one at 100%; the ten blanks of the finished line
// cover it.  A companion list begins with its own blank.
constexpr const char* kEnglish[MSG_COUNT] = {
    /* MSG_TITLE */ "(diskette/module regeneration program, version %s)\n",
    /* MSG_PROCESSED_ON */ "Processed on %s at %s\n",
    /* MSG_CREATING_DISKETTE */ "Creating the diskette...\n",
    /* MSG_DISKETTE_DONE */ "The diskette has been created.          \n",
    /* MSG_PROGRESS */ "Creation is %.0f%% complete\r",
    /* MSG_FILE_NEEDED */ "This program needs%s to run.\nHave the diskette holding these files at hand.\n",
    /* MSG_READING_DATA */ "Reading data, please wait.\r",
    /* MSG_CONTINUE */ "Continue? (Y/N)",
    /* MSG_ERASE_CONFIRM */ "All files on the diskette will be deleted.\nContinue? (Y/N)",
    /* MSG_COPY_NOTICE */
    ("The %s about to be created may not be copied or rented out\n"
     "without permission. (Infringement of copyright may be punished by law.)\n\n"
     "Do you agree to these terms? (Y/N)"),
    /* MSG_WORD_DISKETTE */ "diskette",
    /* MSG_INSERT_DISKETTE */ "Insert %s\ninto drive %s and press Enter.\n",
    /* MSG_NEW_DISKETTE */ "a new formatted diskette",
    /* MSG_TARGET_DISKETTE */ "the diskette being created",
    /* MSG_PROGRAM_DISKETTE */ "the diskette holding the program (%s)",
    /* MSG_FILE_DISKETTE */ "the diskette holding the file (%s)",
    /* MSG_CRC_ERROR */ "a CRC error occurred\n",
    /* MSG_FILE_NOT_FOUND */ "file %s not found\n",
    /* MSG_FILE_IO_ERROR */ "a file input/output error occurred\n",
    /* MSG_CANNOT_OPEN */ "cannot open file %s\n",
    /* MSG_FILE_INVALID */ "file %s is not valid\n",
    /* MSG_DISKETTE_IO_ERROR */ "an error occurred while reading or writing the diskette\n",
    /* MSG_NEED_IN_DIRECTORY */ "this program needs%s in the same directory\n",
    /* MSG_INVALID_PARAMETER */ "parameter %s is invalid\n",
    /* MSG_TERMINATED */ "*** Process terminated on %s at %s\n",
    /* MSG_NO_MEMORY */ "not enough memory; processing stopped\n",
    /* MSG_BAD_DISKETTE */ "wrong diskette in the drive; processing stopped\n",
    /* MSG_DATA_FORMAT_ERROR */ "format error in the data file; processing stopped\n",
    /* MSG_WRONG_DISKETTE_TYPE */ "the diskette is of the wrong type; processing stopped\n",
    /* MSG_NOTICE_REFUSED */ "the copy notice was not agreed to; processing stopped\n",
    /* MSG_INPUT_FILES */ "input files are ",
    /* MSG_NO_DATA_SET */ "this program carries no data set; make one with diskpack create\n",
    /* MSG_INTERRUPTED */ "interrupted by %s\n",
    /* MSG_CLOSE_WINDOW */ "Press Enter to close this window.",
};

// Every entry of both tables is set.
constexpr bool all_set(const char* const* table) {
    for (int i = 0; i < MSG_COUNT; ++i)
        if (table[i] == nullptr) return false;
    return true;
}
static_assert(all_set(kJapanese) && all_set(kEnglish), "a catalogue entry has no text");

// The lines of --help after the usage lines, in parts: only what works (no
// directory as the target), the variables that name the drives, and the
// exit codes, the drives and the ends told as the host has them.  Each
// line within 79 columns.
// Options: オプション:
const char kHelpOptionsJapanese[] =
    "\x83I\x83v\x83V\x83\x87\x83\x93:\n"
    "   /n         \x8F\x91\x82\xAB\x8D\x9E\x82\xF1\x82\xBE\x83g\x83\x89\x83""b\x83N\x82\xF0\x93\xC7\x82\xDD\x95\xD4\x82\xB5\x82\xC4\x8Am\x82\xA9\x82\xDF\x82\xC8\x82\xA2\n"
    "   /debug     \x8BL\x98^\x83t\x83@\x83""C\x83\x8B %s.LOG \x82\xF0\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCC\x83""f\x83""B\x83\x8C\x83N\x83g\x83\x8A\x81[\x82\xC9\x92\xC7\x8BL\x82\xB7\x82\xE9\n"
    "   --help     \x82\xB1\x82\xCC\x90\xE0\x96\xBE\x82\xF0\x95\\\x8E\xA6\x82\xB5\x82\xC4\x8FI\x97\xB9\x82\xB7\x82\xE9\n"
    "   --version  \x83o\x81[\x83W\x83\x87\x83\x93\x82\xF0\x95\\\x8E\xA6\x82\xB5\x82\xC4\x8FI\x97\xB9\x82\xB7\x82\xE9\n";
const char kHelpOptionsEnglish[] =
    "Options:\n"
    "   /n         do not read the written tracks back to check them\n"
    "   /debug     append a trace log %s.LOG to the program's directory\n"
    "   --help     show this help and exit\n"
    "   --version  show the version and exit\n";

// DrivesOfDevices: 環境変数:
const char kHelpDrivesOfDevicesJapanese[] =
    "\x8A\xC2\x8B\xAB\x95\xCF\x90\x94:\n"
    "   DISKREGEN_DRIVE_A\x81""ADISKREGEN_DRIVE_B\n"
    "              \x83h\x83\x89\x83""C\x83u A:\x81""AB: \x82\xCC\x83""f\x83""B\x83X\x83P\x83""b\x83g\x81""E\x83""C\x83\x81\x81[\x83W\x81""E\x83t\x83@\x83""C\x83\x8B\x82\xA9\n"
    "              \x83u\x83\x8D\x83""b\x83N\x81""E\x83""f\x83o\x83""C\x83X\x81i\x8F\xC8\x97\xAA\x8E\x9E\x82\xCD %s\x81""A%s\x81j\n";
const char kHelpDrivesOfDevicesEnglish[] =
    "Environment:\n"
    "   DISKREGEN_DRIVE_A, DISKREGEN_DRIVE_B\n"
    "              the diskette image file or block device of drive A: or B:\n"
    "              (unset: %s and %s)\n";

// DrivesOfLetters: 環境変数:
const char kHelpDrivesOfLettersJapanese[] =
    "\x8A\xC2\x8B\xAB\x95\xCF\x90\x94:\n"
    "   DISKREGEN_DRIVE_A\x81""ADISKREGEN_DRIVE_B\n"
    "              \x83h\x83\x89\x83""C\x83u A:\x81""AB: \x82\xCC\x83""f\x83""B\x83X\x83P\x83""b\x83g\x81""E\x83""C\x83\x81\x81[\x83W\x81""E\x83t\x83@\x83""C\x83\x8B\x82\xA9\x83h\x83\x89\x83""C\x83u\n"
    "              \x81iE: \x82\xCC\x82\xE6\x82\xA4\x82\xC8\x83h\x83\x89\x83""C\x83u\x95\xB6\x8E\x9A\x82\xA9 \\\\.\\E: \x82\xCC\x82\xE6\x82\xA4\x82\xC8\x83""f\x83o\x83""C\x83X\x81""B\x8F\xC8\x97\xAA\x8E\x9E\x82\xCD\n"
    "              \x82\xB1\x82\xCC\x83}\x83V\x83\x93\x82\xCC\x83h\x83\x89\x83""C\x83u %s\x81""A%s\x81j\n";
const char kHelpDrivesOfLettersEnglish[] =
    "Environment:\n"
    "   DISKREGEN_DRIVE_A, DISKREGEN_DRIVE_B\n"
    "              the diskette image file or drive of drive A: or B: (a drive\n"
    "              letter such as E:, or a device such as \\\\.\\E:; unset: the\n"
    "              machine's own drives %s and %s)\n";

// SourceAndLanguage:    DISKREGEN_SOURCE_DRIVE
const char kHelpSourceAndLanguageJapanese[] =
    "   DISKREGEN_SOURCE_DRIVE\n"
    "              \x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x8BN\x93\xAE\x82\xB5\x82\xBD\x83h\x83\x89\x83""C\x83u\x81""BA \x82\xA9 B \x82\xC8\x82\xE7\x8D\xEC\x90\xAC\x97p\x83""f\x83""B\x83X\x83P\x83""b\x83g\n"
    "              \x82\xC6\x82\xBB\x82\xCC\x83h\x83\x89\x83""C\x83u\x82\xF0\x8B\xA4\x97p\x82\xB7\x82\xE9\x81i\x8F\xC8\x97\xAA\x8E\x9E\x82\xCD C:\x81""A\x8C\xC5\x92\xE8\x83""f\x83""B\x83X\x83N\x81j\n"
    "   DISKREGEN_LANG\n"
    "              \x83\x81\x83""b\x83Z\x81[\x83W\x82\xCC\x8C\xBE\x8C\xEA\x81""Fen \x82\xDC\x82\xBD\x82\xCD ja\n"
    "\x8FI\x97\xB9\x83R\x81[\x83h:\n"
    "   0          \x83""f\x83""B\x83X\x83P\x83""b\x83g\x82\xCC\x8D\xEC\x90\xAC\x82\xAA\x8FI\x97\xB9\x82\xB5\x82\xBD\n"
    "   1          \x82\xBB\x82\xEA\x88\xC8\x8AO\x82\xCC\x8FI\x97\xB9\x81i\x8Eg\x82\xA2\x95\xFB\x82\xCC\x8C\xEB\x82\xE8\x81""A\x83""f\x81[\x83^\x81""E\x83Z\x83""b\x83g\x82\xCC\x94j\x91\xB9\x81""A\n"
    "              \x83""f\x83""B\x83X\x83P\x83""b\x83g\x82\xCC\x8C\xEB\x82\xE8\x82\xE2\x93\xFC\x8Fo\x97\xCD\x83G\x83\x89\x81[\x81""AN \x82\xCC\x89\xF1\x93\x9A\x81j\n";
const char kHelpSourceAndLanguageEnglish[] =
    "   DISKREGEN_SOURCE_DRIVE\n"
    "              the drive the program was started from: A or B when the\n"
    "              target diskette goes into that drive too (unset: C:)\n"
    "   DISKREGEN_LANG\n"
    "              the language of the messages: en or ja\n"
    "Exit codes:\n"
    "   0          the diskette was created\n"
    "   1          any other end: a usage error, a damaged set, a wrong or\n"
    "              unreadable diskette, an answer No\n";

// EndBySignals:    128+n      シグナル n（SIGINT、SIGTERM、SIGHUP）による中断
const char kHelpEndBySignalsJapanese[] =
    "   128+n      \x83V\x83O\x83i\x83\x8B n\x81iSIGINT\x81""ASIGTERM\x81""ASIGHUP\x81j\x82\xC9\x82\xE6\x82\xE9\x92\x86\x92""f\n";
const char kHelpEndBySignalsEnglish[] =
    "   128+n      ended by signal n (SIGINT, SIGTERM, SIGHUP)\n";

// EndByConsole:    130        Ctrl-C または Ctrl-Break による中断
const char kHelpEndByConsoleJapanese[] =
    "   130        Ctrl-C \x82\xDC\x82\xBD\x82\xCD Ctrl-Break \x82\xC9\x82\xE6\x82\xE9\x92\x86\x92""f\n"
    "   129        \x83R\x83\x93\x83\\\x81[\x83\x8B\x81""E\x83""E\x83""B\x83\x93\x83h\x83""E\x82\xF0\x95\xC2\x82\xB6\x82\xBD\x82\xB1\x82\xC6\x82\xC9\x82\xE6\x82\xE9\x92\x86\x92""f\n";
const char kHelpEndByConsoleEnglish[] =
    "   130        ended by Ctrl-C or Ctrl-Break\n"
    "   129        ended by closing the console window\n";

constexpr const char* kHelpParts[][2] = {
    {kHelpOptionsJapanese, kHelpOptionsEnglish},
    {kHelpDrivesOfDevicesJapanese, kHelpDrivesOfDevicesEnglish},
    {kHelpDrivesOfLettersJapanese, kHelpDrivesOfLettersEnglish},
    {kHelpSourceAndLanguageJapanese, kHelpSourceAndLanguageEnglish},
    {kHelpEndBySignalsJapanese, kHelpEndBySignalsEnglish},
    {kHelpEndByConsoleJapanese, kHelpEndByConsoleEnglish},
};

const char kUsageTargetLineEnglish[] = "For target, give a: or b:.\n";
const char kUsageModuleLineEnglish[] = "To regenerate a module, give a:, b: or a directory.\n";

}  // namespace

// targetには、a: または b: を指定してください。\n
const char kUsageTargetLine[] = "target\x82\xC9\x82\xCD\x81""Aa: \x82\xDC\x82\xBD\x82\xCD"" b: \x82\xF0\x8E""w\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81""B\n";
// モジュールの再生の場合は、a:, b: またはディレクトリーを指定してください。\n
const char kUsageModuleLine[] = "\x83\x82\x83""W\x83\x85\x81""[\x83\x8B\x82\xCC\x8D\xC4\x90\xB6\x82\xCC\x8F\xEA\x8D\x87\x82\xCD\x81""Aa:, b: \x82\xDC\x82\xBD\x82\xCD\x83""f\x83""B\x83\x8C\x83""N\x83""g\x83\x8A\x81""[\x82\xF0\x8E""w\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81""B\n";
// Ａ and Ｂ: the drive labels of the diskette prompt.
const char kDriveLabelA[] = "\x82""`";
const char kDriveLabelB[] = "\x82""a";

const char* catalogue_text(Language language, MessageId id) {
    return (language == kLanguageEnglish ? kEnglish : kJapanese)[id];
}

void fill_message_catalogue(RunState& rs, Language language) {
    rs.language = language;
    for (int id = 0; id < MSG_COUNT; ++id) rs.catalogue[id] = catalogue_text(language, static_cast<MessageId>(id));
}

const char* usage_target_line(const RunState& rs) {
    return rs.language == kLanguageEnglish ? kUsageTargetLineEnglish : kUsageTargetLine;
}

const char* usage_module_line(const RunState& rs) {
    return rs.language == kLanguageEnglish ? kUsageModuleLineEnglish : kUsageModuleLine;
}

const char* help_part(const RunState& rs, HelpPart part) {
    return kHelpParts[static_cast<int>(part)][rs.language == kLanguageEnglish ? 1 : 0];
}

const char* drive_label(const RunState& rs, int drive) {
    if (rs.language == kLanguageEnglish) return drive == 0 ? "A" : "B";
    return drive == 0 ? kDriveLabelA : kDriveLabelB;
}

size_t compose_message(char* dst, size_t cap, const char* tmpl, const char* a1, const char* a2) {
    if (cap == 0) return 0;
    const char* args[2] = {a1, a2};
    int next_arg = 0;
    size_t out = 0;
    auto put = [&](char c) {
        if (out + 1 < cap) dst[out++] = c;
    };
    for (const char* p = tmpl; *p != '\0'; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            ++p;
            continue;
        }
        // A conversion runs to its letter; it takes the next argument as text.
        const char* q = p + 1;
        while (*q != '\0' && !((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z'))) ++q;
        const char* arg = next_arg < 2 ? args[next_arg] : nullptr;
        ++next_arg;
        // A name or path in a message is shown, never obeyed.
        if (arg != nullptr && out + 1 < cap) out += copy_escaped(dst + out, cap - out, arg);
        if (*q == '\0') break;
        p = q;
    }
    dst[out] = '\0';
    return out;
}

size_t compose_with_host_text(char* dst, size_t cap, const char* tmpl, const char* host_text) {
    char shown[kPathMax];
    host_text_to_cp932(host_text != nullptr ? host_text : "", shown, sizeof shown);
    return compose_message(dst, cap, tmpl, shown);
}
