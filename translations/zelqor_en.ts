<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>texts</name>
    <message>
        <source>特殊実験　Zelqor錯視の測定（調整法）</source>
        <translation>Special experiment: measuring the Zelqor illusion (method of adjustment)</translation>
    </message>
    <message>
        <source>テスト正方形の一辺の長さ</source>
        <translation>Test square's side</translation>
    </message>
    <message>
        <source>誘導正方形の一辺の長さ</source>
        <translation>Inducing squares' side</translation>
    </message>
    <message>
        <source>比較刺激の横の長さ</source>
        <translation>Comparison</translation>
    </message>
    <message>
        <source>比較刺激の横の長さの初期値</source>
        <translation>Comparison starts at</translation>
    </message>
    <message>
        <source>と</source>
        <translation>&amp;</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>テスト刺激</source>
        <translation>Test stimulus</translation>
    </message>
    <message>
        <source>比較刺激</source>
        <translation>Comparison stimulus</translation>
    </message>
    <message>
        <source>保存先とファイル名</source>
        <translation>Save test stimulus to</translation>
    </message>
    <message>
        <source>矢印↑↓キーで調整</source>
        <translation>Adjust with ↑ ↓</translation>
    </message>
    <message>
        <source>データの保存機能はありません</source>
        <translation>Nothing is recorded</translation>
    </message>
    <message>
        <source>閉じる(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>次の試行</source>
        <translation>Next trial</translation>
    </message>
    <message>
        <source>比較刺激図形描画</source>
        <translation>Draw comparison</translation>
    </message>
    <message>
        <source>テスト刺激を保存</source>
        <translation>Save stimulus</translation>
    </message>
    <message>
        <source>記録: %1</source>
        <translation>Recording: %1</translation>
    </message>
    <message>
        <source>記録できていません: %1</source>
        <translation>Not recording: %1</translation>
    </message>
    <message>
        <source>1 試行が終わりました</source>
        <translation>The trial is done</translation>
    </message>
    <message>
        <source>2 試行とも終わりました</source>
        <translation>Both trials are done</translation>
    </message>
    <message>
        <source>全 %1 試行が終わりました</source>
        <translation>All %1 trials are done</translation>
    </message>
    <message>
        <source>左の図形の中央にある小さな正方形と、右の正方形が同じ大きさに見えるまで、
矢印キー ↑ ↓ で右の正方形の大きさを変えてください。
同じ大きさに見えたら Enter キーかスペースキーを押してください。
時間の制限はありません。</source>
        <translation>Change the size of the square on the right with the arrow keys ↑ ↓
until it looks as large as the small square in the middle of the figure on the left.
When they look the same, press Enter or the space bar.
There is no time limit.</translation>
    </message>
    <message>
        <source>スペースキーで開始</source>
        <translation>Press the space bar to start</translation>
    </message>
    <message>
        <source>終了しますか？ Esc: 終了　他のキー: 続ける</source>
        <translation>End the session? Esc: end   any other key: go on</translation>
    </message>
    <message>
        <source>条件 %1 · %2/%3</source>
        <translation>Condition %1 · %2/%3</translation>
    </message>
    <message>
        <source>練習 · %1 · %2/%3</source>
        <translation>Practice · %1 · %2/%3</translation>
    </message>
    <message>
        <source>休憩です。準備ができたらスペースキーを押してください
（ブロック %1/%2 が終わりました）</source>
        <translation>Time for a break. Press the space bar when you are ready
(block %1 of %2 is done)</translation>
    </message>
    <message>
        <source>カード（キャッシュカードなど 85.60 × 53.98 mm）を画面に当て、枠がカードの縁に重なるまで ↑ ↓ で大きさを合わせてください（Shift で 10 倍）。</source>
        <translation>Hold a card (a bank card, 85.60 × 53.98 mm) against the screen and change the outline with ↑ ↓ until it lies on the card's edges (with Shift ten times as fast).</translation>
    </message>
    <message>
        <source>Enter: 決定　Esc: 中止</source>
        <translation>Enter: accept   Esc: cancel</translation>
    </message>
    <message>
        <source>'%1' は整数ではありません</source>
        <translation>'%1' is not an integer</translation>
    </message>
    <message>
        <source>ファイル %1 を作成できません</source>
        <translation>Cannot create the file %1</translation>
    </message>
    <message>
        <source>ストリームへの書き込みエラー</source>
        <translation>Error writing to the stream</translation>
    </message>
    <message>
        <source>記録ファイル %1 に書き込めません（%2）。この試行の記録は保持され、次の書き込みで先に書かれます</source>
        <translation>Cannot write to the results file %1 (%2). This trial's row is kept and is written first at the next write</translation>
    </message>
    <message>
        <source>記録ファイル %1 が%2。この実行の記録はすべて %3 に書き直しました。以後の記録もそこに書かれます</source>
        <translation>The results file %1 %2. Every row of this run has been written again to %3, and later rows go there too</translation>
    </message>
    <message>
        <source>削除されました</source>
        <translation>was deleted</translation>
    </message>
    <message>
        <source>別のファイルに置き換えられました</source>
        <translation>was replaced by another file</translation>
    </message>
    <message>
        <source>短く切り詰められました</source>
        <translation>was cut short</translation>
    </message>
    <message>
        <source>不明なエラーが発生しました</source>
        <translation>An unknown error occurred</translation>
    </message>
    <message>
        <source>実験の開始</source>
        <translation>Start a session</translation>
    </message>
    <message>
        <source>参加者 ID(&amp;I)</source>
        <translation>Participant &amp;ID</translation>
    </message>
    <message>
        <source>セッション</source>
        <translation>Session</translation>
    </message>
    <message>
        <source>研究</source>
        <translation>Study</translation>
    </message>
    <message>
        <source>デザイン</source>
        <translation>Design</translation>
    </message>
    <message>
        <source>なし（ウィンドウの値）</source>
        <translation>none (the window's values)</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>観察者の画面（全画面）</source>
        <translation>the observer's display (full screen)</translation>
    </message>
    <message>
        <source>実験ウィンドウ</source>
        <translation>the experiment window</translation>
    </message>
    <message>
        <source>画面</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>既定の画面</source>
        <translation>the default one</translation>
    </message>
    <message>
        <source>カウンターバランス</source>
        <translation>Counterbalancing</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>セル %1 / %2: %3</source>
        <translation>cell %1 of %2: %3</translation>
    </message>
    <message>
        <source>テスト刺激は左</source>
        <translation>test on the left</translation>
    </message>
    <message>
        <source>テスト刺激は右</source>
        <translation>test on the right</translation>
    </message>
    <message>
        <source>初期値 1 が先</source>
        <translation>start 1 first</translation>
    </message>
    <message>
        <source>初期値 2 が先</source>
        <translation>start 2 first</translation>
    </message>
    <message>
        <source>条件の順序 %1</source>
        <translation>conditions in the order %1</translation>
    </message>
    <message>
        <source>パイロット（記録は pilot/ に分けて保存）(&amp;P)</source>
        <translation>&amp;Pilot (rows go to pilot/, apart)</translation>
    </message>
    <message>
        <source>開始(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>この ID はファイル名にできません（/ や \、制御文字は使えません）</source>
        <translation>This ID cannot name a file (no / or \, no control characters)</translation>
    </message>
    <message>
        <source>ID %1 には完了したセッションがあります。
同じ人の新しいセッション（%2）ですか？</source>
        <translation>ID %1 already has a completed session.
Is this a new session (%2) of the same person?</translation>
    </message>
    <message>
        <source>同じ人です</source>
        <translation>Same person</translation>
    </message>
    <message>
        <source>ID %1 のセッション %2 は %3 / %4 試行で中断しています。
続きから再開しますか？</source>
        <translation>Session %2 of ID %1 stopped after %3 of %4 trials.
Resume it?</translation>
    </message>
    <message>
        <source>再開する</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>新しいセッション（%1）</source>
        <translation>New session (%1)</translation>
    </message>
    <message>
        <source>戻る</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>進行状況</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>参加者: %1</source>
        <translation>Participant: %1</translation>
    </message>
    <message>
        <source>試行 %1 / %2</source>
        <translation>Trial %1 of %2</translation>
    </message>
    <message>
        <source>試行 %1</source>
        <translation>Trial %1</translation>
    </message>
    <message>
        <source>ブロック %1 / %2</source>
        <translation>Block %1 of %2</translation>
    </message>
    <message>
        <source>練習試行</source>
        <translation>Practice trial</translation>
    </message>
    <message>
        <source>経過 %1　残り約 %2</source>
        <translation>Elapsed %1, about %2 left</translation>
    </message>
    <message>
        <source>前の試行: まだありません</source>
        <translation>Last trial: none yet</translation>
    </message>
    <message>
        <source>前の試行: 初期値 %1 → 調整 %2</source>
        <translation>Last trial: from %1, adjusted to %2</translation>
    </message>
    <message>
        <source>前の試行: 比較刺激 %1 を大きいと回答</source>
        <translation>Last trial: comparison %1 judged larger</translation>
    </message>
    <message>
        <source>前の試行: 比較刺激 %1 を小さいと回答</source>
        <translation>Last trial: comparison %1 judged smaller</translation>
    </message>
    <message>
        <source>前の試行: 途中で終了</source>
        <translation>Last trial: closed before it ended</translation>
    </message>
    <message>
        <source>警告: 記録できませんでした（%1）。行は保持され、次の試行で書き込まれます</source>
        <translation>Warning: the row could not be written (%1); it is kept and written with the next trial</translation>
    </message>
    <message>
        <source>警告: 記録ファイルが失われたため、すべての行を %1 に記録しています</source>
        <translation>Warning: the results file was lost; every row is now recorded in %1</translation>
    </message>
    <message>
        <source>全試行が終わりました</source>
        <translation>All trials are done</translation>
    </message>
    <message>
        <source>セッションを終了</source>
        <translation>End the session</translation>
    </message>
</context>
</TS>
