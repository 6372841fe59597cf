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

// A records request (session in the header and the body) whose reply is about 8 MB, in rows few
// enough for the results' share of memory.
inline std::string LargeReplyRequest(const std::string& session)
{
    return RawPost("/v1/records",
                   nlohmann::json{{"session", session}, {"provider", "DtsPTemporal"},
                                  {"command", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10500)"
                                              " SELECT x AS N, hex(zeroblob(400)) AS B FROM c"}}.dump(),
                   "Authorization: Bearer " + session + "\r\n");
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
