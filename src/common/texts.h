// Every text the window and the full-screen displays show to a person: captions, notices, boxes
// and screens. Wording, and its translation, is changed here and in translations/ and nowhere else.
// (The command-line tools' one-line English messages stand where they are raised.)
#pragma once

#include <QCoreApplication>
#include <QString>

namespace texts {

// Every text here is the Japanese the window was designed with; --language en installs the
// English translation (translations/zelqor_en.ts), and with none installed this is the source.
inline QString tr(const char *source)
{
    return QCoreApplication::translate("texts", source);
}

// The window and its controls.
inline constexpr char kWindowTitle[] = "特殊実験　Zelqor錯視の測定（調整法）";
inline QString windowTitle()
{
    return tr(kWindowTitle);
}
// Whether the texts are the design's own Japanese, no translation installed: the window is then
// the design's, box for box.
inline bool designLanguage()
{
    return windowTitle() == QString::fromUtf8(kWindowTitle);
}
inline QString testSideLabel()
{
    return tr("テスト正方形の一辺の長さ");
}
inline QString inducingSideLabel()
{
    return tr("誘導正方形の一辺の長さ");
}
inline QString adjustmentLabel()
{
    return tr("比較刺激の横の長さ");
}
inline QString startSizesLabel()
{
    return tr("比較刺激の横の長さの初期値");
}
inline QString startSizesJoiner()
{
    return tr("と");
}
inline QString pixelsUnit()
{
    return tr("pixels");
}
inline QString testPanelTitle()
{
    return tr("テスト刺激");
}
inline QString comparisonPanelTitle()
{
    return tr("比較刺激");
}
inline QString savePathLabel()
{
    return tr("保存先とファイル名");
}
inline QString instruction()
{
    return tr("矢印↑↓キーで調整");
}
inline QString noRecordingNotice()
{
    return tr("データの保存機能はありません");
}
inline QString closeButton()
{
    return tr("閉じる(&C)");
}
inline QString nextTrialButton()
{
    return tr("次の試行");
}
inline QString drawComparisonButton()
{
    return tr("比較刺激図形描画");
}
inline QString saveButton()
{
    return tr("テスト刺激を保存");
}

// While trials are recorded, in place of the notice above: the file's name only.
inline QString recordingNotice(const QString &fileName)
{
    return tr("記録: %1").arg(fileName);
}
// After a write to it failed, until a row is written again.
inline QString recordingFailedNotice(const QString &fileName)
{
    return tr("記録できていません: %1").arg(fileName);
}
// The end of a session with a set number of trials, worded by the count.
inline QString sessionComplete(int trials)
{
    if (trials == 1)
        return tr("1 試行が終わりました");
    if (trials == 2)
        return tr("2 試行とも終わりました");
    return tr("全 %1 試行が終わりました").arg(trials);
}

// The observer's display.
inline QString observerInstruction()
{
    return tr("左の図形の中央にある小さな正方形と、右の正方形が同じ大きさに見えるまで、\n矢印キー ↑ ↓ "
              "で右の正方形の大きさを変えてください。\n同じ大きさに見えたら Enter "
              "キーかスペースキーを押してください。\n時間の制限はありません。");
}
inline QString observerStart()
{
    return tr("スペースキーで開始");
}
inline QString observerQuitQuestion()
{
    return tr("終了しますか？ Esc: 終了　他のキー: 続ける");
}

// A design's run.
inline QString conditionNotice(const QString &condition, int trial, int trials)
{
    return tr("条件 %1 · %2/%3").arg(condition, QString::number(trial), QString::number(trials));
}
inline QString practiceNotice(const QString &condition, int trial, int trials)
{
    return tr("練習 · %1 · %2/%3").arg(condition, QString::number(trial), QString::number(trials));
}
inline QString breakBetweenBlocks(int block, int blocks)
{
    return tr("休憩です。準備ができたらスペースキーを押してください\n（ブロック %1/%2 が終わりました）")
        .arg(QString::number(block), QString::number(blocks));
}

// The calibration display: the instruction, and its keys on a line of their own.
inline QString calibrationInstruction()
{
    return tr("カード（キャッシュカードなど 85.60 × 53.98 mm）を画面に当て、枠がカードの縁に重なるまで ↑ ↓ "
              "で大きさを合わせてください（Shift で 10 倍）。");
}
inline QString calibrationKeys()
{
    return tr("Enter: 決定　Esc: 中止");
}

// Field defaults.
inline QString defaultSavePath()
{
    return QStringLiteral("c:\\stimulus.bmp"); // a path, never translated
}

// Error messages. The error box adds the final full stop.
inline QString notAnInteger(const QString &fieldText)
{
    return tr("'%1' は整数ではありません").arg(fieldText);
}
inline QString cannotCreateFile(const QString &path)
{
    return tr("ファイル %1 を作成できません").arg(path);
}
inline QString writeError()
{
    return tr("ストリームへの書き込みエラー");
}
inline QString resultsWriteFailed(const QString &path, const QString &reason)
{
    return tr("記録ファイル %1 に書き込めません（%2）。この試行の記録は保持され、次の書き込みで先に書かれます")
        .arg(path, reason);
}
// The results file was lost during the session (`how` is one of the three below) and every row
// of the run was written anew to another file.
inline QString resultsRecovered(const QString &lostPath, const QString &how, const QString &newPath)
{
    return tr("記録ファイル %1 が%2。この実行の記録はすべて %3 に書き直しました。以後の記録もそこに書かれます")
        .arg(lostPath, how, newPath);
}
inline QString resultsFileDeleted()
{
    return tr("削除されました");
}
inline QString resultsFileReplaced()
{
    return tr("別のファイルに置き換えられました");
}
inline QString resultsFileTruncated()
{
    return tr("短く切り詰められました");
}
inline QString unknownError()
{
    return tr("不明なエラーが発生しました");
}

// The start dialog of a study.
inline QString startDialogTitle()
{
    return tr("実験の開始");
}
inline QString participantLabel()
{
    return tr("参加者 ID(&I)");
}
inline QString sessionLabel()
{
    return tr("セッション");
}
inline QString studyLabel()
{
    return tr("研究");
}
inline QString designLabel()
{
    return tr("デザイン");
}
inline QString noDesign()
{
    return tr("なし（ウィンドウの値）");
}
inline QString displayLabel()
{
    return tr("表示");
}
inline QString observerDisplay()
{
    return tr("観察者の画面（全画面）");
}
inline QString experimentWindow()
{
    return tr("実験ウィンドウ");
}
inline QString screenLabel()
{
    return tr("画面");
}
inline QString defaultScreen()
{
    return tr("既定の画面");
}
inline QString counterbalanceLabel()
{
    return tr("カウンターバランス");
}
inline QString noCounterbalance()
{
    return tr("なし");
}
inline QString counterbalanceCell(int cell, int cells, const QString &levels)
{
    return tr("セル %1 / %2: %3").arg(QString::number(cell), QString::number(cells), levels);
}
inline QString testOnLeft()
{
    return tr("テスト刺激は左");
}
inline QString testOnRight()
{
    return tr("テスト刺激は右");
}
inline QString firstStartFirst()
{
    return tr("初期値 1 が先");
}
inline QString secondStartFirst()
{
    return tr("初期値 2 が先");
}
inline QString blockOrder(const QString &conditions)
{
    return tr("条件の順序 %1").arg(conditions);
}
inline QString pilotCheck()
{
    return tr("パイロット（記録は pilot/ に分けて保存）(&P)");
}
inline QString startButton()
{
    return tr("開始(&S)");
}
inline QString cancelButton()
{
    return tr("キャンセル");
}
inline QString participantNotAFileName()
{
    return tr("この ID はファイル名にできません（/ や \\、制御文字は使えません）");
}
inline QString samePersonQuestion(const QString &participant, int session)
{
    return tr("ID %1 には完了したセッションがあります。\n同じ人の新しいセッション（%2）ですか？")
        .arg(participant, QString::number(session));
}
inline QString samePersonButton()
{
    return tr("同じ人です");
}
inline QString resumeQuestion(const QString &participant, int session, int rows, qint64 planned)
{
    return tr("ID %1 のセッション %2 は %3 / %4 試行で中断しています。\n続きから再開しますか？")
        .arg(participant, QString::number(session), QString::number(rows), QString::number(planned));
}
inline QString resumeButton()
{
    return tr("再開する");
}
inline QString newSessionButton(int session)
{
    return tr("新しいセッション（%1）").arg(session);
}
inline QString backButton()
{
    return tr("戻る");
}

// The experimenter's progress view, on the screen the observer does not see.
inline QString progressTitle()
{
    return tr("進行状況");
}
inline QString progressParticipant(const QString &participant)
{
    return tr("参加者: %1").arg(participant);
}
inline QString progressTrial(int trial, int planned)
{
    return tr("試行 %1 / %2").arg(QString::number(trial), QString::number(planned));
}
inline QString progressTrialOpen(int trial)
{
    return tr("試行 %1").arg(trial);
}
inline QString progressBlock(int block, int blocks)
{
    return tr("ブロック %1 / %2").arg(QString::number(block), QString::number(blocks));
}
inline QString progressPractice()
{
    return tr("練習試行");
}
inline QString progressTime(const QString &elapsed, const QString &remaining)
{
    return tr("経過 %1　残り約 %2").arg(elapsed, remaining);
}
inline QString progressNoTrialYet()
{
    return tr("前の試行: まだありません");
}
inline QString progressLastAdjusted(int start, const QString &adjusted)
{
    return tr("前の試行: 初期値 %1 → 調整 %2").arg(QString::number(start), adjusted);
}
inline QString progressLastAnswer(int side, bool larger)
{
    return larger ? tr("前の試行: 比較刺激 %1 を大きいと回答").arg(side)
                  : tr("前の試行: 比較刺激 %1 を小さいと回答").arg(side);
}
inline QString progressLastClosed()
{
    return tr("前の試行: 途中で終了");
}
inline QString progressWriteFailed(const QString &reason)
{
    return tr("警告: 記録できませんでした（%1）。行は保持され、次の試行で書き込まれます").arg(reason);
}
inline QString progressRecovered(const QString &path)
{
    return tr("警告: 記録ファイルが失われたため、すべての行を %1 に記録しています").arg(path);
}
inline QString progressComplete()
{
    return tr("全試行が終わりました");
}
inline QString progressEndButton()
{
    return tr("セッションを終了");
}

} // namespace texts
