#pragma once
// Writes an 8-bit RGBA PNG one row at a time, top row first, through libpng into a temporary
// file that replaces the file at the path only when commit() succeeds after the last row. A
// failed write, cancel() or destruction before commit() leaves whatever file was at the path as
// it was. Logs nothing, alerts nothing. One writer belongs to one thread at a time.

#include <memory>
#include <string>

class PngRowWriter {
public:
    // Opens the temporary file and writes the header. failAfterBytes >= 0 (for tests): writes fail
    // once that many bytes were written, as on a full disk.
    PngRowWriter(const std::string& path, int width, int height, long long failAfterBytes = -1);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // False once anything failed; nothing more is written then.
    bool ok() const;
    // Encodes the next row: width x 4 bytes. False when this or an earlier step failed, or when
    // every row was already written.
    bool writeRow(const unsigned char* rgba);
    // After the last row: ends the stream and replaces the file at the path. False (the old file
    // left as it was) when a step failed or rows are missing.
    bool commit();
    // Drops what was written; the file at the path stays as it was.
    void cancel();
    // Why the writer failed; empty while it has not.
    const std::string& error() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
