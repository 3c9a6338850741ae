#pragma once

#include <exception>
#include <string>
#include <utility>

// Base of the framework's exceptions: a standard exception with a text message. The file, chunk and
// archive readers derive their own exceptions from it.
class AM_Exception : public std::exception {
public:
    explicit AM_Exception(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};
