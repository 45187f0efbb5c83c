// Starts the experiment window and runs until it is closed.
#include "app/experimentwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The stimuli are drawn in device pixels whatever the scale; rounding the screen's scale
    // factor to a whole number keeps a fractional one below 1 from shrinking the panels under
    // their rasters, and keeps the rest of the window crisp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    ExperimentWindow window;
    window.show();
    return app.exec();
}
