#pragma once
// Helpers shared by the tests.

#include "platform/Database.h"
#include "records/OBJECT_Contact.h"
#include "records/OBJECT_Key.h"
#include "records/OBJECT_Lease.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <source_location>

class QListView;
class QProcess;
class QTimer;
class QWidget;
class WINDOW_MAIN;
class RecordListModel;

namespace testsupport {

// Removes the data file folder (<XDG_DATA_HOME>/Ostrelin) so the next access starts fresh,
// and resets the run-wide flags and the start-up problem of the application object.
void ResetDataFolder();

// ---- Steps of the work on the files ----
// A kill test's child kills itself at a step of its work rather than at a moment, and a test
// holds a worker at one, or lets a lock go once a connection waits for it, so that they land
// inside that work on a fast machine as on a slow one.

// The steps of SQLite's on the files that a child counts: those that change a file (opening,
// writing, truncating, deleting), the syncs that end a commit, the reads, or the pauses of a
// connection that waits for a lock which another one holds.
enum class FileStep { Change, Sync, Read, Wait };

// From now on, counts SQLite's file steps of the kind, on any thread, and runs hook on the
// thread of the one numbered step, right after it (0: none).
void OnFileStep(FileStep kind, int step, std::function<void()> hook);
// The same, dying by SIGKILL right after the step numbered killAfter.
void KillAfterFileStep(FileStep kind, int killAfter);
// The steps counted so far.
int FileSteps();
// What SQLite's pauses since counting began stand for, taken or not, in milliseconds: a wait
// for a lock is as long as its pauses together.
qint64 PausedMilliseconds();
// SQLite's pauses while it waits for a lock take no time (or their time again): its busy
// timeout counts pauses, so a wait for a lock that stays held is over at once.
void PausesTakeNoTime(bool none);
// From now on, until called with false, the data files' disk is full: SQLite's writes find no
// room, and so does a log's index that has to grow.
// error: ENOSPC, or EDQUOT for a quota that is used up.
void DiskFull(bool full, int error = ENOSPC);
// From now on, until called with false, only a log's index that has to grow finds no room
// (error: ENOSPC, or EDQUOT), and so do the holes of an index that are to be written.
void IndexCannotGrow(bool full, int error = ENOSPC);
// From now on, until called with false, the data files' file system cannot allocate ahead (as
// ext3): a log's index that has to grow has its growth written, which then meets the full disk,
// and so do the holes of an index that another program grew.
void NoAllocationAhead(bool none);
// How the file system tells the holes of a log index: as they are; through its extents alone
// (FIEMAP), telling none by SEEK_HOLE, as ext2's own driver, with the extents told here from
// the holes there are or by the system's own call (which tmpfs lacks); every byte past the
// index's header as a hole, those that hold its entries among them, as a file system may tell
// pages that another program wrote through its mapping until it writes them back; or, in each
// memory page, the first three blocks of 1 KiB as a hole, as another program's SQLite leaves
// an index on such a disk (it writes the last byte of each page), those that hold its entries
// among them.
enum class HoleReport { AsTheyAre, ExtentsOnly, ExtentsOfTheSystem, AllPastTheHeader, SmallBlocks };
void ReportHoles(HoleReport how);
// Whether the file system of the file at path tells its extents (FIEMAP): tmpfs does not.
bool TellsExtents(const QString& path);
// From now on, until called with false, every write into a log index of the layer that grows
// it and fills its holes fails as it is made, with error (ENOSPC, or EDQUOT, as on a full disk:
// nothing stops it before; or EIO, a disk that fails).
void IndexWritesFail(bool fail, int error = ENOSPC);
// From now on, until called with false, the disk has no free files: no file (ending so) can be
// made, whatever room there is. error: ENOSPC, or EDQUOT for a quota of files that is used up.
void NoFreeFiles(bool none, const QByteArray& ending = {}, int error = ENOSPC);
// The log index of the database file at path made sparse, as another program's SQLite leaves
// it where the file system's blocks are smaller than a memory page: every page after the first
// that holds only zeros becomes a hole. Made while a connection has the index open (else the
// next one makes it anew); its descriptor is closed with it, which drops every lock of the
// process on the index, so it goes only once no connection has the index open.
class SparseIndex {
  public:
    explicit SparseIndex(const QString& database);
    ~SparseIndex();
    SparseIndex(const SparseIndex&) = delete;
    SparseIndex& operator=(const SparseIndex&) = delete;

    // The holes made.
    int Holes() const { return myHoles; }
    // Whether any hole is left after the index's first page.
    bool HasHoles() const;

  private:
    int myFile;
    int myHoles = 0;
};

// ---- The register fixture ----
// A test of the register starts from a fresh data file at a fixed moment and stores its
// contacts, keys and leases as the program does.

// A fresh data file, with the clock fixed at now and no welcome sheet to come; false when
// the file could not be made.
bool StartRegister(const QDateTime& now);
// Deletes every lease, key and contact of the data file.
bool EmptyRegister();

// Runs a statement on the data file; false when it failed.
bool Run(const QString& statement, const platform::SQLParameters& parameters = {});
// The first column of the statement's first row: a number, -1 when there is no row; a
// text, "<none>" when there is no row.
qint64 Number(const QString& statement, const platform::SQLParameters& parameters = {});
QString Text(const QString& statement, const platform::SQLParameters& parameters = {});
// The rows of a table; -1 when the count failed.
qint64 RowCount(const QString& table);

// A stored contact (Shortname as a save derives it), key and lease; nullptr when the save
// failed. more sets the test's further fields before the contact is saved. The lease
// copies the key's and the contact's names as lending does; either may be missing.
ContactPtr AddContact(const QString& vorname, const QString& nachname,
                      const std::function<void(OBJECT_Contact&)>& more = {});
KeyPtr AddKey(const QString& number, const QString& shortname, const QString& serial = {},
              records::KeyStatus status = records::KeyStatus::Available);
LeasePtr AddLease(const KeyPtr& key, const ContactPtr& contact, records::LeaseStatus status,
                  const platform::OptionalDate& start, const platform::OptionalDate& estEnd = std::nullopt,
                  const platform::OptionalDate& end = std::nullopt);
// A lease row with no key or contact stored behind it, its dates as stored text.
bool AddLeaseRow(records::LeaseStatus status, const QString& keyNumber, const QString& keyName,
                 const QString& contact, const QVariant& start = QStringLiteral("2024-02-01 09:00:00"),
                 const QVariant& estEnd = {});

// ---- Another user ----
// Permissions bind only a user other than root: a test run by root drops to "nobody" in a
// child of its own.

// A fresh folder of the user that BecomeOrdinaryUser becomes, which that user can reach
// whatever the temporary folder is: under the temporary folder when every folder above it
// lets others pass, otherwise under the first of /tmp, /var/tmp and /dev/shm that does. It
// is removed with everything in it when the object goes. For a test that does not run as
// root, simply a fresh temporary folder.
class OrdinaryUserFolder {
  public:
    OrdinaryUserFolder();
    ~OrdinaryUserFolder();
    OrdinaryUserFolder(const OrdinaryUserFolder&) = delete;
    OrdinaryUserFolder& operator=(const OrdinaryUserFolder&) = delete;

    // False when no such folder could be made; errorString() says why.
    bool isValid() const;
    QString errorString() const;
    QString path() const;
    QString filePath(const QString& name) const;

  private:
    QString myPath;
    QString myError;
};

// Gives a folder made inside an OrdinaryUserFolder to the user that BecomeOrdinaryUser
// becomes; false when that failed or the user could not reach the folder. Does nothing for
// a test that does not run as root.
bool GiveToOrdinaryUser(const QString& folder);
// Makes this process that user, when it runs as root; true when it runs as another user.
bool BecomeOrdinaryUser();

// ---- Children ----

// How long a child may take before it counts as hung: only a hang takes so long, on a busy
// machine as on an idle one.
constexpr int kChildHangMilliseconds = 120000;

// Waits for the child to end. A child that is still running after the bound fails the
// current test at once, naming the child, and is killed; false then.
bool Ends(QProcess& child, int boundMilliseconds = kChildHangMilliseconds,
          std::source_location where = std::source_location::current());
// Waits until the child has written a whole line, or has ended; a child that does neither
// within the bound fails the current test in the same way. False when no line came.
bool SaysLine(QProcess& child, int boundMilliseconds = kChildHangMilliseconds,
              std::source_location where = std::source_location::current());

// ---- Another program that holds the data file ----
// A child of the test program that opens the file for writing at once, then takes the lock
// that SQLite's exclusive lock is (its pending byte and the shared bytes after it) on "lock",
// and lets it go on "unlock". A test program that starts one hands its own start on to it
// first thing in main(), with HoldIfAsked.

// The holder's exit code when the program was started as one; nothing otherwise.
std::optional<int> HoldIfAsked(int argc, char* argv[]);
// Starts a holder of the file; false when it did not start or did not open the file.
bool StartHolder(QProcess& holder, const QString& file);
// Tells the holder a line and waits until it is done; false when it could not.
bool TellHolder(QProcess& holder, const QByteArray& line);

// The helpers below need the window library (fendrel_windowtestsupport).

// Watches for the active modal window every 10 ms until take accepts one, then hands it to
// act once; gives up after the wait. Stopped when it goes out of scope.
//
// A window test fails at once, naming the box's text, when a message box comes up that no
// armed watch takes, and answers it as Escape would (No, or the notice's button). A watch
// takes one window: a second that comes up over the one it awaits is not its. A sheet
// that nobody takes and that waits in its own exec() fails the test the same way, naming the
// sheet, and is closed. A sheet the test shows itself is the test's own.
class ModalWatch {
  public:
    ModalWatch(std::function<bool(QObject*)> take, std::function<void(QObject*)> act, int waitMilliseconds);
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    // True when a watch still armed would take the modal window.
    static bool Awaits(QObject* modal);

  private:
    // Whether the watch may take the window: it answers for one window at a time, the first
    // that it was found to await, until that one is gone.
    bool Free(QObject* modal) const;

    QTimer* myTimer;
    std::function<bool(QObject*)> myTake;
    QPointer<QObject> myPromised;
};

// Acts on the first modal window of type T that comes up while it is armed (at most a few
// seconds); for sheets shown with exec(), which would otherwise block the test. Disarmed
// when it goes out of scope, so that it never catches a window of a later step.
template <typename T = QWidget> class ModalCatcher {
  public:
    explicit ModalCatcher(std::function<void(T*)> act, int waitMilliseconds = 5000)
        : myWatch([](QObject* modal) { return qobject_cast<T*>(modal) != nullptr; },
                  [act](QObject* modal) { act(qobject_cast<T*>(modal)); }, waitMilliseconds) {}

  private:
    ModalWatch myWatch;
};

// Acts on the sheet of the given kind that the next action opens, from inside its exec().
// A sheet the action leaves open is cancelled, so that the test goes on either way.
template <typename Sheet> class OnSheet {
  public:
    explicit OnSheet(std::function<void(Sheet*)> act)
        : myCatcher([this, act](Sheet* sheet) {
              seen = true;
              act(sheet);
              if (sheet->isVisible()) {
                  leftOpen = true;
                  sheet->reject();
              }
          }) {}

    bool seen = false;
    bool leftOpen = false;

  private:
    ModalCatcher<Sheet> myCatcher;
};

// Closes whatever sheet an action opens, so that the tests go on once the sheets exist.
void DismissSheet(QWidget* modal);

// The rows' texts as the list shows them; none when the list holds no records.
QStringList RowTexts(const RecordListModel& rows);
QStringList RowTexts(const QListView* list);

// The first row that shows text; -1 when none does.
int RowOf(const RecordListModel& rows, const QString& text);
int RowOf(const QListView* list, const QString& text);

// Clicks the middle of a row, scrolled into view first; twice adds a double click there.
void ClickRow(QListView* list, int row, bool twice = false);

// Fills the data file with a register of `leases` keys, each out with an overdue lease,
// then overwrites 200 bytes in each of four pages spread over the file after its first
// pages, where the rows are. False when a step failed.
bool FillAndDamageRegister(int leases);

// Puts the main window back as a start leaves it: no contact or key current, empty search
// fields and cards, no contact search waiting, no message answered in advance.
void ForgetMainWindowState(WINDOW_MAIN* window);

// Starts one test function of this test program again in child, at twice the scale
// (QT_SCALE_FACTOR=2), its output forwarded to ours.
void StartAtDoubleScale(QProcess& child, const QString& testFunction);

} // namespace testsupport
