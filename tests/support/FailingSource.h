#pragma once
// A stream buffer that serves a text and fails with EIO at a given byte, for
// the table reader's handling of read errors.

#include <algorithm>
#include <cerrno>
#include <ios>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

// Serves a text and fails with EIO at byte `failAt`, in one of two ways: as a
// file buffer does (refills of 8191 bytes, the bytes of the file counted as
// available, and a large request read straight from the file, which throws
// away what it read when a read fails), or as a pipe does (a few bytes at a
// time, none counted as available ahead).
class FailingSource : public std::streambuf {
public:
    enum class Kind { File, Pipe };
    FailingSource(std::string text, std::size_t failAt, Kind kind = Kind::File)
        : text_(std::move(text)), failAt_(failAt), kind_(kind), buffer_(8191)
    {
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const std::size_t n = Take(kind_ == Kind::File ? buffer_.size() : 7, buffer_.data());
        if (n == 0)
            return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }
    std::streamsize showmanyc() override
    {
        return kind_ == Kind::File ? static_cast<std::streamsize>(text_.size() - next_) : 0;
    }
    std::streamsize xsgetn(char* to, std::streamsize count) override
    {
        std::streamsize done = std::min<std::streamsize>(count, egptr() - gptr());
        std::copy(gptr(), gptr() + done, to);
        gbump(static_cast<int>(done));
        if (kind_ == Kind::Pipe)
            return done < count && underflow() != traits_type::eof() ? done + xsgetn(to + done, count - done) : done;
        while (done < count) {  // straight from the file, in one go
            const std::size_t n = Take(static_cast<std::size_t>(count - done), to + done);
            if (n == 0)
                break;
            done += static_cast<std::streamsize>(n);
        }
        return done;
    }

private:
    // Up to `most` bytes of the text; throws at the failing byte.
    std::size_t Take(std::size_t most, char* to)
    {
        if (next_ == text_.size())
            return 0;
        if (next_ >= failAt_)
            throw std::ios_base::failure("read", std::error_code(EIO, std::system_category()));
        const std::size_t n = std::min({most, failAt_ - next_, text_.size() - next_});
        std::copy(text_.data() + next_, text_.data() + next_ + n, to);
        next_ += n;
        return n;
    }

    std::string text_;
    std::size_t failAt_;
    Kind kind_;
    std::vector<char> buffer_;
    std::size_t next_ = 0;
};

