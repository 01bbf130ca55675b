#pragma once
// A private folder for one run of the program: made 0700 under a name nobody can guess
// beforehand, marked as a run's folder, locked for as long as the run lives, and removed
// with what it holds when the run ends. A run that never reaches its ending (killed,
// crashed) leaves its folder behind; the lock went with the process, so a later start can
// tell that folder from the folder of a run still alive, and removes it.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

class RunFolder {
  public:
    // Makes "<base>/<prefix>" and six random letters and digits, and marks it before
    // anything else goes in. Path() is "" when it could not be made.
    RunFolder(const QString& base, const QString& prefix);
    // Removes the folder with everything in it, unless its name no longer leads to it: a
    // folder moved away is left to whoever moved it, without its mark.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    QString Path() const { return myPath; }
    // Why the folder could not be made (an errno), 0 when it was.
    int Error() const { return myError; }

    // Removes from base the folders of this kind whose run is no longer alive. A folder is
    // known by its mark, never by its name alone: only real folders of this user, of mode
    // 0700, that carry the mark made in them under the name they still have (the mark of a
    // copy or of a renamed folder names another); a link is never followed, and a folder
    // whose lock is held stays.
    static void RemoveLeftovers(const QString& base, const QString& prefix);

    // This run's own folder, "fendrel-" and a random part: made on first use in
    // $XDG_RUNTIME_DIR where there is one and it takes the folder, else in the temporary
    // folder, made anew when it went, and removed with what it holds when the program ends.
    // "" when it cannot be made. Its files (reports, copies of a register that may only be
    // read) name who holds keys.
    static QString OfThisRun();
    // The places of this run's folder, in the order they are tried: $XDG_RUNTIME_DIR where
    // it is set, then the temporary folder; either may be missing or no folder.
    static QStringList Places();
    // This run's own folder in one of those places, as above; "" when it cannot be made
    // there, and then error (where given) says why, an errno.
    static QString OfThisRunIn(const QString& place, int* error = nullptr);
    // Removes what runs no longer alive left of their folders, in both places.
    static void RemoveLeftoversOfRuns();

  private:
    QString myPath;
    QByteArray myMark; // the name of the mark inside the folder
    int myError = 0;
    // The folder itself, open and locked while the run lives (where the file system has no
    // locks, only open); -1 when there is none.
    int myFolder = -1;
};

} // namespace platform
