// Jobs on a real message server, which runs on the loopback address, and everything that may end meanwhile.
#include "queue/Job.h"
#include "queue/Nats.h"
#include "queue/WorkMessage.h"
#include "tests/queue/QueueFixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <thread>

namespace quarry::test {
namespace {

using namespace std::chrono_literals;

/// With a server that asks nobody who he is.
class Queue : public QueueFixture {
protected:
    Queue() { startServer(); }
};

TEST_F(Queue, EveryDocumentHasOneResult) {
    documents(50);
    surroundings_.write("documents/bad.aborts", "x");
    surroundings_.write("documents/long.txt", [] {
        std::string text;
        std::minstd_rand random(7);
        while (text.size() < 4'000'000) {
            text += std::to_string(random()) + "\n";  // more than a message may have, even compressed
        }
        return text;
    }());
    const Outcome submitted = surroundings_.run({"submit", "documents"});
    EXPECT_EQ(submitted.error, "quarry: 52 submitted, 0 of them were there before\n");
    EXPECT_EQ(surroundings_.run({"submit", "documents"}).error, "quarry: 52 submitted, 52 of them were there before\n");
    EXPECT_EQ(surroundings_.run({"submit"}, "{\"path\": \"/nowhere\", \"id\": \"mine\"}\nno json\n").status, 0);
    EXPECT_EQ(surroundings_.run({"queue"}).out, "53 pending, 0 running (0 redelivered), 0 results, 0 dead\n");
    const Outcome worked = surroundings_.run({"worker", "-j", "2", "--until-empty"});
    EXPECT_EQ(worked.status, 0) << worked.error;
    EXPECT_NE(worked.error.find("53 documents in "), std::string::npos) << worked.error;
    const Outcome state = surroundings_.run({"queue"});
    EXPECT_TRUE(state.out.starts_with("0 pending, 0 running (0 redelivered), ")) << state.out;
    EXPECT_TRUE(state.out.ends_with(" 1 dead\n")) << state.out;
    EXPECT_EQ(state.status, 1);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(surroundings_.run({"queue", "--output", "results"}).status, 0);
        expectOneResultEach("results", 53);
    }
    auto results = resultsIn("results");
    EXPECT_EQ(results["bad.aborts"].front(), "crash");
    EXPECT_EQ(results["long.txt"].front(), "ok");
    EXPECT_EQ(results["nowhere"].front(), "missing");
}

TEST_F(Queue, RequestsMayBeReferredToByTheFileTheyStandIn) {
    documents(25);
    std::string lines;
    for (int i = 0; i < 25; ++i) {
        lines += "{\"path\": \"" + (surroundings_.folder() / "documents" / (std::to_string(i) + ".good")).string() +
                 "\", \"id\": " + std::to_string(i) + "}\n";
    }
    surroundings_.write("requests", lines);
    EXPECT_EQ(surroundings_.run({"submit", "--shard", "10", "requests"}).error,
              "quarry: 3 submitted, 0 of them were there before\n");
    EXPECT_EQ(surroundings_.run({"worker", "-j", "2", "--until-empty", "--output", "here"}).status, 0);
    expectOneResultEach("here", 25);
}

// The worker reads the lines that it is asked for and nothing around them.
TEST_F(Queue, AFileOfRequestsMayBeLargerThanTheMemory) {
    documents(2);
    ASSERT_EQ(surroundings_.run({"submit", "documents/0.good"}).status, 0);
    const auto file = surroundings_.write("requests", "");
    const std::uint64_t start = std::uint64_t{1} << 36;
    std::filesystem::resize_file(file, start);
    const std::string line = "{\"path\": \"" + (surroundings_.folder() / "documents/1.good").string() + "\"}\n";
    std::ofstream(file, std::ios::binary | std::ios::app) << line;
    {
        queue::ServerOptions options;
        options.url = "nats://127.0.0.1:" + std::to_string(port_);
        const queue::Connection connection(options);
        const queue::ContextOwner context = connection.context();
        const std::string text =
            queue::messageOf(queue::Shard{.path = file, .offset = start, .length = line.size(), .first = 1});
        jsErrCode code{};
        queue::check(js_Publish(nullptr, context.get(), "quarry.default.work", text.data(),
                                static_cast<int>(text.size()), nullptr, &code),
                     "publish", code);
    }
    EXPECT_EQ(surroundings_.run({"worker", "--until-empty", "--output", "here"}).status, 0);
    expectOneResultEach("here", 2);
}

// Workers, helpers and the server are killed at any moment.
TEST_F(Queue, WhateverEndsNothingIsLostOrStuck) {
    const char* const wanted = std::getenv("QUARRY_QUEUE_DOCUMENTS");  // for a longer run
    const int count = wanted != nullptr ? std::atoi(wanted) : 3000;
    documents(count);
    ASSERT_EQ(surroundings_.run({"submit", "documents"}).status, 0);
    std::minstd_rand random(29);
    const auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 150)); };
    const std::vector<std::string> command{"worker", "-j", "1", "--until-empty", "--output"};
    const auto worker = [&](const std::string& folder) {
        std::vector<std::string> words = command;
        words.push_back(folder);
        return start(words);
    };
    pid_t first = worker("a");
    pid_t second = worker("b");
    for (int round = 0; round < count / 1000; ++round) {
        pause();
        ::kill(first, SIGKILL);
        EXPECT_EQ(waitForEnd(first), 128 + SIGKILL);
        pause();
        for (const pid_t process : surroundings_.processes()) {
            if (contents("/proc/" + std::to_string(process) + "/comm") == "quarry-helper\n") {
                ::kill(process, SIGKILL);
            }
        }
        first = worker("a");
        pause();
        stopServer(SIGKILL);
        pause();
        startServer();
        pause();
        ::kill(server_, SIGSTOP);  // a network that is away for a while
        std::this_thread::sleep_for(1s);
        ::kill(server_, SIGCONT);
    }
    EXPECT_EQ(waitForEnd(first), 0) << contents(surroundings_.folder() / "output");
    EXPECT_EQ(waitForEnd(second), 0) << contents(surroundings_.folder() / "output");
    EXPECT_TRUE(surroundings_.run({"queue"}).out.starts_with("0 pending, 0 running"));
    // A document that was done and not acknowledged yet may be done by the other worker, too: by two, never lost.
    auto all = resultsIn("a");
    for (const auto& [name, statuses] : all) {
        EXPECT_EQ(statuses.size(), 1U) << name;
    }
    for (const auto& [name, statuses] : resultsIn("b")) {
        EXPECT_EQ(statuses.size(), 1U) << name;
        all[name] = statuses;
    }
    std::string missing;
    for (int i = 0; i < count; ++i) {
        const std::string name = std::to_string(i) + ".good";
        if (!all.contains(name)) {
            missing += " " + name;
        }
    }
    EXPECT_EQ(missing, "");
}

TEST_F(Queue, MessagesThatAreNotOursHaveAResult) {
    documents(1);
    ASSERT_EQ(surroundings_.run({"submit", "documents"}).status, 0);
    {
        queue::ServerOptions options;
        options.url = "nats://127.0.0.1:" + std::to_string(port_);
        const queue::Connection connection(options);
        const queue::ContextOwner context = connection.context();
        for (const std::string& text : {std::string("hello"), std::string(), std::string("\0\xFF", 2),
                                        std::string("{\"shard\": \"/nowhere\", \"offset\": 5, \"length\": 9, "
                                                    "\"first\": 1}")}) {
            jsErrCode code{};
            queue::check(js_Publish(nullptr, context.get(), "quarry.default.work", text.data(),
                                    static_cast<int>(text.size()), nullptr, &code),
                         "publish", code);
        }
    }
    EXPECT_EQ(surroundings_.run({"worker", "--until-empty"}).status, 0);
    EXPECT_EQ(surroundings_.run({"queue"}).out, "0 pending, 0 running (0 redelivered), 5 results, 3 dead\n");
    EXPECT_EQ(surroundings_.run({"queue", "--output", "results"}).status, 0);
    const std::string lines = contents(surroundings_.folder() / "results/results-00001.jsonl");
    EXPECT_EQ(std::ranges::count(lines, '\n'), 5) << lines;
}

TEST_F(Queue, AServerThatIsNotThereOrRefusesIsNamed) {
    setServer("nats://127.0.0.1:" + std::to_string(freePort()));
    const Outcome absent = surroundings_.run({"queue", "--wait", "1"});
    EXPECT_EQ(absent.status, 3);
    EXPECT_NE(absent.error.find("; trying again\n"), std::string::npos) << absent.error;
    stopServer(SIGTERM);
    startServer({"--user", "ada", "--pass", "secret"});
    const std::string port = std::to_string(port_);
    setServer("nats://ada:wrong@127.0.0.1:" + port);
    const Outcome refused = surroundings_.run({"queue"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.error.find("wrong"), std::string::npos) << refused.error;  // no password is shown
    EXPECT_NE(refused.error.find("uthorization"), std::string::npos) << refused.error;
    setServer("nats://ada:secret@127.0.0.1:" + port);
    EXPECT_EQ(surroundings_.run({"submit"}, "{\"path\": \"/a\"}\n").status, 0);
    EXPECT_EQ(surroundings_.run({"queue", "--job", "other"}).status, 3);
}

// The connection stands, and nobody answers on it until a while has passed.
TEST_F(Queue, WhatIsNotAnsweredIsAskedAgain) {
    const std::string url = "nats://127.0.0.1:" + std::to_string(port_);
    const queue::Job job("late");
    for (const double patience : {0.1, 30.0}) {
        const queue::Connection connection({.url = url, .credentials = {}, .authority = {}, .patience = patience});
        const queue::ContextOwner context = connection.context();
        ::kill(server_, SIGSTOP);
        const pid_t server = server_;
        std::jthread waker([server] {
            std::this_thread::sleep_for(6s);  // longer than a question waits
            ::kill(server, SIGCONT);
        });
        const auto make = [&] { connection.ask([&] { job.make(context.get()); }); };
        if (patience < 1) {
            EXPECT_THROW(make(), queue::QueueError);
        } else {
            EXPECT_NO_THROW(make());
        }
    }
}

TEST_F(Queue, AWorkerWithoutRoomForResultsStopsAndTheWorkStays) {
    documents(300);
    ASSERT_EQ(surroundings_.run({"submit", "documents"}).status, 0);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = 20'000;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const pid_t worker = start({"worker", "-j", "2", "--until-empty", "--output", "full"});
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(waitForEnd(worker), 3);
    EXPECT_NE(contents(surroundings_.folder() / "output").find("File too large"), std::string::npos);
    // What it had begun comes again when the server misses its signs of life; the rest at once.
    const Outcome other = surroundings_.run({"worker", "-j", "2", "--until-empty", "--output", "full"});
    EXPECT_EQ(other.status, 0) << other.error;
    expectOneResultEach("full", 300);
}

}  // namespace
}  // namespace quarry::test
