// The router's choice of command, and how the handlers turn their workers'
// outcomes into the single answer of a call.
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/export_preview_command.h"
#include "app/read_excel_command.h"
#include "app/router.h"
#include "app/runtime.h"
#include "call_capture.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::failed_answer;
using testing::make_call;
using testing::ok_answer;

TEST(RouteCommand, TakesOnlyExactNames) {
  for (const char* name : {"Read_excel", "read_excel ", "read_exce", " read_excel", "READ_EXCEL", "read-excel", "",
                           "save_pdf_filE", "scan_directoryy", "export_previewdata", "export_batch_dat"}) {
    auto made = make_call(name, json{{"path", "/nonexistent-qv/a.csv"}});
    EXPECT_FALSE(route_command(std::move(made.call))) << '"' << name << '"';
    EXPECT_EQ(made.reply->answers(), 0) << name;
  }
  for (const char* name : {"read_excel", "scan_directory", "export_preview_data", "export_preview_rows",
                           "export_batch_data", "export_excel", "save_pdf_file"}) {
    auto made = make_call(name, json::object());
    EXPECT_TRUE(route_command(std::move(made.call))) << name;
    EXPECT_FALSE(made.reply->wait().ok) << name;  // every one of them needs arguments
    EXPECT_EQ(made.reply->answers(), 1) << name;
  }
}

// The folder name carries the process id so that concurrent runs of the suite do not share a path,
// and it is checked to be absent after the failed call.
TEST(RouteCommand, SavePdfFileAnswersBeforeReturningAndTouchesNothingOnBadArguments) {
  const std::string folder = ::testing::TempDir() + "qv-router-save-" + std::to_string(getpid());
  auto made = make_call("save_pdf_file", json{{"path", folder + "/sub/out.pdf"}});
  ASSERT_TRUE(route_command(std::move(made.call)));
  // answered() is checked right after route_command returns, so save_pdf_file must send its answer
  // before returning, unlike the jobs that tests wait on.
  ASSERT_TRUE(made.reply->answered());
  EXPECT_EQ(made.reply->wait(),
            failed_answer("invalid args `data` for command `save_pdf_file`: command save_pdf_file missing required key data"));
  struct stat info;
  // A nonzero stat result means not even the parent folders were made, so the arguments are
  // checked before any folder is created.
  EXPECT_NE(stat(folder.c_str(), &info), 0) << "nothing may be created";

  // Four bytes in a JSON array are enough for the write to go through; the intermediate folders do
  // not exist yet, so this call creates them.
  auto saved = make_call("save_pdf_file", json{{"path", folder + "/sub/out.pdf"}, {"data", {37, 80, 68, 70}}});
  ASSERT_TRUE(route_command(std::move(saved.call)));
  ASSERT_TRUE(saved.reply->answered());
  EXPECT_EQ(saved.reply->wait(), ok_answer("null"));
  std::filesystem::remove_all(folder);
}

// The file name holds a space and double quotes, so the expected answer is built with json::dump
// to check that the path array is escaped as JSON text.
TEST(RouteCommand, ScanDirectoryAnswersAPathArray) {
  const std::string folder = ::testing::TempDir() + "qv-router-scan-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::FILE* file = std::fopen((folder + "/one \"q\".csv").c_str(), "w");
  std::fclose(file);
  auto made = make_call("scan_directory", json{{"path", folder}});
  ASSERT_TRUE(route_command(std::move(made.call)));
  EXPECT_EQ(made.reply->wait(), ok_answer(json::array({folder + "/one \"q\".csv"}).dump()));

  // A folder that does not exist answers an empty array rather than a failure.
  auto missing = make_call("scan_directory", json{{"path", folder + "/missing"}});
  ASSERT_TRUE(route_command(std::move(missing.call)));
  EXPECT_EQ(missing.reply->wait(), ok_answer("[]"));
  std::filesystem::remove_all(folder);
}

// Workers that block until `count` of them are running at once, so tests can
// show that jobs overlap (and give up after a few seconds when they do not).
class Rendezvous {
 public:
  // count is how many callers must be inside arrive_and_wait at the same time before any of them
  // returns true.
  explicit Rendezvous(int count) : count_(count) {}
  // The caller that brings arrived_ up to count_ wakes all the others. The predicate covers
  // spurious wakeups and callers that arrive after the count is already reached. After five
  // seconds without the full count the caller gets false, so a test whose jobs never overlap fails
  // instead of hanging.
  bool arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++arrived_ >= count_) all_here_.notify_all();
    return all_here_.wait_for(lock, std::chrono::seconds(5), [this] { return arrived_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_here_;
  int count_;
  int arrived_ = 0;
};

// One worker behaviour paired with the answer each of the two handlers must give for it; the
// handlers word a thrown exception differently.
struct WorkerCase {
  const char* name;
  std::function<Status()> worker;
  testing::Answer read_excel_answer;
  testing::Answer export_answer;
};

// The handlers must catch exceptions thrown by a worker. A std::exception's message is quoted,
// with its own quotes escaped, after the job number; a non-standard throw such as an int gives
// only the number. read_excel prefixes "Task failed:", export_preview_data "Task panicked or
// failed to join:".
TEST(CommandHandlers, TurnWorkerOutcomesIntoOneAnswer) {
  const std::vector<WorkerCase> cases = {
      {"succeeds", [] { return Status::ok(); }, ok_answer("null"), ok_answer("null")},
      {"fails", [] { return Status::failure("No sheets to export"); }, failed_answer("No sheets to export"),
       failed_answer("No sheets to export")},
      {"throws with a message",
       []() -> Status { throw std::runtime_error("bad \"cell\""); },
       failed_answer("Task failed: task 1 panicked with message \"bad \\\"cell\\\"\""),
       failed_answer("Task panicked or failed to join: task 1 panicked with message \"bad \\\"cell\\\"\"")},
      {"throws without a message", []() -> Status { throw 42; }, failed_answer("Task failed: task 1 panicked"),
       failed_answer("Task panicked or failed to join: task 1 panicked")},
  };
  for (const WorkerCase& c : cases) {
    {
      Runtime runtime(1, 1);  // a fresh runtime numbers its jobs from 1
      auto made = make_call("read_excel", json{{"path", "in.csv"}});
      auto worker = c.worker;
      // The adapter turns a failing Status into the Result's error and success into an empty
      // string, which the table expects to answer as null.
      run_read_excel(std::move(made.call), runtime, [worker](EventSink&, const std::string&) -> Result<std::string> {
        if (Status status = worker(); !status) return status;
        return std::string();
      });
      EXPECT_EQ(made.reply->wait(), c.read_excel_answer) << c.name;
    }
    {
      Runtime runtime(1, 1);
      // The options array holds six booleans and columnsToInclude is empty; these are the fields
      // every export call in this file supplies.
      auto made = make_call("export_preview_data",
                            json::parse(std::string(R"({"sheets":[],"destinationPath":"o.csv","format":"csv","columnsToInclude":[],"options":)") +
                                        R"([false,true,false,true,false,true]})"));
      auto worker = c.worker;
      run_export_preview_data(std::move(made.call), runtime,
                              [worker](EventSink&, std::vector<MultiSheetData>, std::string, std::string, ExportOptions,
                                       std::vector<std::uint64_t>, std::optional<std::string>, ExportNotes*) { return worker(); });
      EXPECT_EQ(made.reply->wait(), c.export_answer) << c.name;
    }
  }
}

// The worker checks the values it receives against what was sent: one sheet with two rows, the
// destination, "CSV" kept in its original case, the column order 2 then 0, and the source path.
// The unknown "extra" key must not fail the call.
TEST(CommandHandlers, HandTheWorkerEveryValueAndTheApplicationHandle) {
  Runtime runtime(1, 1);
  auto made = make_call("export_preview_data", json::parse(R"({
      "sheets":[{"name":"S","is_active":true,"rows":[["h"],["1"]]}],
      "destinationPath":"/out/x.csv","format":"CSV","columnsToInclude":[2,0],
      "options":[true,true,true,true,true,true],"sourcePath":"/in/x.xlsx","extra":1})"));
  // The shared event capture is copied out before the call is moved into the handler, because the
  // call is no longer reachable afterwards.
  auto events = made.events;
  run_export_preview_data(std::move(made.call), runtime,
                          [](EventSink& app, std::vector<MultiSheetData> sheets, std::string destination,
                             std::string format, ExportOptions options, std::vector<std::uint64_t> columns,
                             std::optional<std::string> source, ExportNotes*) {
                            app.emit("export-progress", R"({"current":1})");
                            const bool as_sent = sheets.size() == 1 && sheets[0].rows.size() == 2 &&
                                                 destination == "/out/x.csv" && format == "CSV" &&
                                                 options.freezeHeader && columns == std::vector<std::uint64_t>{2, 0} &&
                                                 source == "/in/x.xlsx";
                            return as_sent ? Status::ok() : Status::failure("values changed on the way");
                          });
  EXPECT_EQ(made.reply->wait(), ok_answer("null"));
  // An event emitted on the sink inside the worker must reach the call's event channel unchanged,
  // with both its name and its payload.
  EXPECT_EQ(events->events(), (std::vector<std::pair<std::string, std::string>>{{"export-progress", R"({"current":1})"}}));
}

// Notes collected during a successful export become the answer {"notes":[...]}, with quotes
// escaped and non-ASCII kept. No notes answers null. A failure answers with its message alone and
// drops any notes.
TEST(CommandHandlers, AnExportAnswersWithWhatItTellsTheUserAboutTheFile) {
  struct NotesCase {
    std::vector<std::string> notes;
    Status outcome;
    testing::Answer answer;
  };
  const std::vector<NotesCase> cases = {
      {{"Sheet \"Größe\": one", "two"}, Status::ok(), ok_answer(R"({"notes":["Sheet \"Größe\": one","two"]})")},
      {{}, Status::ok(), ok_answer("null")},
      {{"one"}, Status::failure("disk full"), failed_answer("disk full")},
  };
  for (const NotesCase& c : cases) {
    Runtime runtime(1, 1);
    auto made = make_call("export_preview_data",
                          json::parse(R"({"sheets":[],"destinationPath":"o.xlsx","format":"xlsx","columnsToInclude":[],)"
                                      R"("options":[false,true,false,true,false,true]})"));
    run_export_preview_data(std::move(made.call), runtime,
                            [&c](EventSink&, std::vector<MultiSheetData>, std::string, std::string, ExportOptions,
                                 std::vector<std::uint64_t>, std::optional<std::string>, ExportNotes* notes) {
                              notes->insert(notes->end(), c.notes.begin(), c.notes.end());
                              return c.outcome;
                            });
    EXPECT_EQ(made.reply->wait(), c.answer) << c.answer.text;
  }
}

TEST(CommandHandlers, OverlappingCallsRunTogetherAndKeepTheirOwnAnswers) {
  // One worker thread: the second handler can only start if the first does
  // not wait for its job on that thread.
  Runtime runtime(1, 2);
  // Each worker blocks until both are inside it. If a handler held its spawned task while waiting
  // for its job, the second job could not start and both would fail with "jobs did not overlap".
  Rendezvous both_running(2);
  auto worker = [&both_running](EventSink&, std::vector<MultiSheetData>, std::string destination, std::string,
                                ExportOptions, std::vector<std::uint64_t>, std::optional<std::string>, ExportNotes*) {
    if (!both_running.arrive_and_wait()) return Status::failure("jobs did not overlap");
    // Failing with the destination lets each answer show which call's values its job ran with, so
    // swapped answers would be caught.
    return Status::failure("wrote " + destination);
  };
  const std::string rest = R"(,"format":"csv","columnsToInclude":[],"options":[false,true,false,true,false,true]})";
  auto first = make_call("export_preview_data", json::parse(R"({"sheets":[],"destinationPath":"first")" + rest));
  auto second = make_call("export_preview_data", json::parse(R"({"sheets":[],"destinationPath":"second")" + rest));
  // The replies are kept before the calls move into the spawned tasks.
  auto first_reply = first.reply;
  auto second_reply = second.reply;
  runtime.spawn([call = std::move(first.call), &runtime, worker]() mutable {
    run_export_preview_data(std::move(call), runtime, worker);
  });
  runtime.spawn([call = std::move(second.call), &runtime, worker]() mutable {
    run_export_preview_data(std::move(call), runtime, worker);
  });
  EXPECT_EQ(first_reply->wait(), failed_answer("wrote first"));
  EXPECT_EQ(second_reply->wait(), failed_answer("wrote second"));
  // Each call is answered exactly once, even with two handlers running at the same time.
  EXPECT_EQ(first_reply->answers(), 1);
  EXPECT_EQ(second_reply->answers(), 1);
}

}  // namespace
}  // namespace qv
