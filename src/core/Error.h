#pragma once

#include <QString>

#include <exception>
#include <string>

namespace larkspire {

// Base of every error the system throws; description() is the user-facing text.
class Error : public std::exception
{
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string whatCache;
};

// An error carrying a fixed message text.
class MessageError : public Error
{
public:
    explicit MessageError(QString message)
        : message(std::move(message))
    { }
    QString description() const override { return message; }

private:
    QString message;
};

// A failure of the HTTP transport (no connection, timeout, TLS, cancellation);
// the description is the network layer's own text.
class TransportError : public MessageError
{
public:
    using MessageError::MessageError;
};

// An operation that stopped because the user cancelled it; its description is "Cancelled".
class CancelledError : public Error
{
public:
    QString description() const override;
};

// Data that does not have the expected JSON shape.
class DecodingError : public MessageError
{
public:
    using MessageError::MessageError;
    static DecodingError missingKey(const char* key);
    static DecodingError wrongType(const char* key);
    static DecodingError corrupted(const QString& detail);
};

// A file that could not be read or written.
class FileError : public MessageError
{
public:
    using MessageError::MessageError;
};

} // namespace larkspire
