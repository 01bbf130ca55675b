// A plugin that the program loads when it is started with "-plugin fendreldriver:<steps>" and
// QT_PLUGIN_PATH naming the folder above this plugin's: it does in the running program what a
// user would, one step after the other. A step is "<window class>/<name>": once a window of
// that class is in front (the modal one, else a shown window), the menu item or button of that
// name in it is chosen. Each step, and each message box that shows, is said on stderr; a
// question is answered Yes, so that a run that asks still ends.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const QString& what) {
    std::fprintf(stderr, "driver: %s\n", qPrintable(what));
    std::fflush(stderr);
}

class Driver : public QObject {
  public:
    explicit Driver(const QString& steps) : mySteps(steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The application object is still being made; the steps start with its event loop.
        QMetaObject::invokeMethod(
            this,
            [this] {
                connect(&myLook, &QTimer::timeout, this, &Driver::Look);
                myLook.start(20);
            },
            Qt::QueuedConnection);
    }

  private:
    QStringList mySteps;
    QTimer myLook;
    QPointer<QMessageBox> myAnswered;

    static QWidget* InFront(const QString& className) {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && className == QLatin1String(window->metaObject()->className()))
                return window;
        }
        return nullptr;
    }

    void Look() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (box == myAnswered)
                return;
            myAnswered = box;
            Say(QStringLiteral("asked: ") + box->text());
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::YesRole)
                    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            }
            return;
        }
        if (mySteps.isEmpty())
            return;
        const QString className = mySteps.first().section(QLatin1Char('/'), 0, 0);
        const QString name = mySteps.first().section(QLatin1Char('/'), 1);
        QWidget* window = InFront(className);
        if (!window || className != QLatin1String(window->metaObject()->className()))
            return;
        Say(QStringLiteral("chose ") + mySteps.takeFirst());
        // Chosen from the event loop, as a click would be: a sheet that opens runs its own.
        if (auto* item = window->findChild<QAction*>(name))
            QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
        else if (auto* button = window->findChild<QAbstractButton*>(name))
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        else
            Say(QStringLiteral("no ") + name + QStringLiteral(" in ") + className);
    }
};

class DriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ProgramDriver.json")
  public:
    QObject* create(const QString& key, const QString& steps) override {
        return key.compare(QLatin1String("fendreldriver"), Qt::CaseInsensitive) == 0 ? new Driver(steps)
                                                                                     : nullptr;
    }
};

} // namespace

#include "ProgramDriver.moc"
