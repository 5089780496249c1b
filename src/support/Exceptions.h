#pragma once
// The errors the system reports. Each class stands for one kind of failure and is built with the exact
// words the user reads; every text lives in Exceptions.cpp. Programs catch `Exception` in one place.

#include <stdexcept>
#include <string>
#include <string_view>

namespace bmputil {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// A text that is not a whole number in the signed 32-bit range ("'%s' は整数ではありません").
class EConvertError : public Exception {
public:
    explicit EConvertError(std::string_view text);
};

// A tile count of 0.
class EDivByZero : public Exception {
public:
    EDivByZero();
};

// A tile count below 1, or one so large that tile numbers or grid sizes leave 32 bits.
class ERangeError : public Exception {
public:
    static ERangeError countBelowOne(std::string_view text);
    static ERangeError countTooLarge(std::string_view text);

private:
    using Exception::Exception;
};

// Create Map on a picture that is not a bitmap (an icon or a metafile).
class EInvalidOperation : public Exception {
public:
    EInvalidOperation();
};

class EInvalidGraphic : public Exception {
public:
    static EInvalidGraphic unknownExtension(std::string_view extension);
    static EInvalidGraphic invalidBitmap();
    static EInvalidGraphic invalidIcon();
    static EInvalidGraphic invalidMetafile();

private:
    using Exception::Exception;
};

// A file that cannot be opened for reading; `path` as the user gave it.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(std::string_view path);
};

// A file that cannot be created; `name` as passed to the creation.
class EFCreateError : public Exception {
public:
    explicit EFCreateError(std::string_view name);
};

class EReadError : public Exception {
public:
    EReadError();
};

class EWriteError : public Exception {
public:
    EWriteError();
};

// Floating-point faults of the map information step.
class EInvalidOp : public Exception {
public:
    EInvalidOp();
};

class EOverflow : public Exception {
public:
    EOverflow();
};

class EZeroDivide : public Exception {
public:
    EZeroDivide();
};

}  // namespace bmputil
