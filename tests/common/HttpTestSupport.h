#pragma once

// Logins over HTTP for the server tests.

#include "RawHttpSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace zbtest {

// Logs in through the client with the given body: the session, empty when refused (status, when
// asked for, gets the HTTP status, 0 without an answer).
inline std::string HttpLogin(httplib::Client& client, const nlohmann::json& body, int* status = nullptr)
{
    auto res = client.Post("/v1/login", body.dump(), "application/json");
    if (status)
        *status = res ? res->status : 0;
    if (!res || res->status != 200)
        return {};
    return nlohmann::json::parse(res->body).value("session", std::string());
}

// A normal login answers within a second.
inline void ExpectPromptLogin(const std::function<std::string()>& login, const char* what)
{
    const auto t0 = std::chrono::steady_clock::now();
    const std::string s = login();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(s.empty()) << what;
    EXPECT_LT(ms, 1000) << what;
}

} // namespace zbtest
