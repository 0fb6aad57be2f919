// The yardstick for the start-up benchmark: the least a Qt Widgets program
// does to put a list with a few items on the screen. The benchmark starts it
// exactly as it starts Tirvosa and waits for the same signs on the screen.
#include <QApplication>
#include <QListWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QListWidget list;
    list.setWindowTitle(QStringLiteral("Tirvosa bare window"));
    list.addItems({QStringLiteral("AB"), QStringLiteral("ABC"), QStringLiteral("AG")});
    list.resize(600, 300);
    list.show();
    return app.exec();
}
