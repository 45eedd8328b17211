// A plain window of another program, for the activation tests: shown, it
// takes the focus from the launcher's window, as a window the user turned to
// would. Titled by its first argument; it runs until it is ended.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(app.arguments().value(1, QStringLiteral("Other window")));
    window.resize(320, 200);
    window.show();
    return app.exec();
}
