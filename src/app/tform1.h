// The experiment window: both stimulus panels, the experimenter's fields, the adjustment field
// and the buttons, with the handlers that run a trial.
#pragma once

#include "core/startchoice.h"
#include "errorbox.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class PushButton;
class SpinEdit;
class StimulusPanel;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // The choice and the reporter can be replaced (tests script the choice and record errors);
    // by default the choice is clock-seeded and failures open the modal error box.
    explicit TForm1(std::unique_ptr<StartChoice> choice = std::make_unique<ClockSeededChoice>(),
                    std::unique_ptr<ErrorReporter> reporter = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    // Handlers. They raise AppError on failure; callers from Qt go through runGuarded.
    void FormCreate(QObject *Sender);
    void Button1Click(QObject *Sender); // next trial
    void Button2Click(QObject *Sender); // draw the comparison figure
    void Button3Click(QObject *Sender); // save the test stimulus
    void SpinEdit1Change(QObject *Sender);
    void DrawTestFigure();

private:
    void createControls();
    template <typename Signal, typename Sender>
    void connectHandler(Sender *sender, Signal signal, void (TForm1::*handler)(QObject *));

    std::unique_ptr<StartChoice> m_choice;
    std::unique_ptr<ErrorReporter> m_reporter;

    StimulusPanel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label18 = nullptr;
    QLabel *Label19 = nullptr;
    StimulusPanel *Image2 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label25 = nullptr;
    QLabel *Label26 = nullptr;
    QLabel *Label27 = nullptr;
    QLabel *Label28 = nullptr;
    QLabel *Label29 = nullptr;
    QLabel *Label30 = nullptr;
    QLabel *Label31 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label32 = nullptr;
    PushButton *BitBtn1 = nullptr;
    PushButton *Button1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit10 = nullptr;
    PushButton *Button2 = nullptr;
    SpinEdit *SpinEdit1 = nullptr;
    PushButton *Button3 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QLineEdit *Edit13 = nullptr;
};
