#pragma once

#include <QString>

#include <optional>

namespace singleinstance {

// Where the instances of this program, run by this user, meet: a lock file
// that the first instance holds and the socket it listens on. Both live in
// a private folder of the user's (the runtime folder; on Windows the local
// application data) and are named after a hash of the program's file path
// and the user name, which keeps the socket path short. On Windows the names
// carry the login session too.
struct InstancePaths
{
    QString lockFile;
    QString server;
};

// The program's path in the form that tells programs apart: on Windows the
// long form, upper-cased, since Windows finds a file under its short name and
// in any letter case; elsewhere the path as it is.
QString comparableProgramPath(const QString& path);

// Empty when there is no runtime folder that only this user can write to;
// the program then runs without single-instance support.
std::optional<InstancePaths> instancePathsForThisProcess();

} // namespace singleinstance
