#pragma once

namespace vetrel::cli {

// The exit status a script acts on.
enum class Status : int {
    Done = 0,
    Usage = 1,        // wrong options, or settings or input that cannot be used
    PortFailed = 2,   // the port could not be opened (or was lost)
    NoAnswer = 3,     // the recorder did not answer after the retries
    OutputFailed = 4, // the output could not be written
    // The output was written, but the read-all found fewer records than
    // the recorder's count.
    Incomplete = 5,
    // Ctrl-C or SIGTERM ended the work before it was done: 128 + SIGINT, as
    // shells report it.
    Interrupted = 130,
};

constexpr int exitCode(Status status)
{
    return static_cast<int>(status);
}

} // namespace vetrel::cli
