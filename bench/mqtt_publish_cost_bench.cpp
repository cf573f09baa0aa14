// What publishing alone costs: this process publishes readings shaped as the gateway's
// (`<prefix>/<line>/<station>/<parameter>`, the JSON payload) at QoS 1 to Mosquitto on
// loopback, at the rate of 8 lines at 9600 baud polled at their capacity, handed over in
// batches every 100 ms as the gateway does, and measures its own CPU (Paho's threads
// included; the broker is another process). Two clients: Paho's asynchronous C++ client,
// which the gateway uses, and Paho C's synchronous client driven from this one thread, which
// starts no thread of its own. Against the gateway's own figure, it says how much of it is
// the broker's side alone.
//
// Not a test: nothing is asserted. Run it on an idle machine:
//   build/bench/bench_mqtt_publish_cost [seconds] [messages per second]

#include <MQTTClient.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <mqtt/async_client.h>
#include <string>
#include <thread>
#include <vector>

#include "plant_processes.h"
#include "ser2net_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBatch = std::chrono::milliseconds(100);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

const std::string kPayload =
    "{\"value\": 23.5, \"unit\": \"\xc2\xb0" "C\", \"time\": \"2026-12-13T13:20:00.123Z\", "
    "\"status\": \"ok\"}";

std::string Topic(int n) {
  return "tqm26/l" + std::to_string(n % 8) + "/1/temperature";
}

void Report(const char* client, int sent, double cpu, double wall) {
  std::printf("%-44s %6d messages in %4.1f s: %5.2f %% of a core, %5.1f us a message\n", client,
              sent, wall, 100.0 * cpu / wall, 1e6 * cpu / sent);
}

// Publishes `rate` messages a second for `seconds`, in batches every 100 ms; `between`
// runs after each batch until the time of the next, and this process's CPU is reported.
template <typename PublishOne, typename Between>
void PublishInBatches(const char* client, int seconds, int rate, PublishOne publish_one,
                      Between between) {
  const int per_batch = rate / 10;
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  int sent = 0;
  for (int batch = 1; batch <= seconds * 10; ++batch) {
    for (int i = 0; i < per_batch; ++i, ++sent) publish_one(i);
    between(start + batch * kBatch);
  }
  Report(client, sent, CpuSeconds() - cpu,
         std::chrono::duration<double>(Clock::now() - start).count());
}

void Asynchronous(const std::string& broker, int seconds, int rate) {
  mqtt::create_options create(MQTTVERSION_3_1_1);
  create.set_send_while_disconnected(true, true);
  create.set_max_buffered_messages(100000);
  mqtt::async_client client(broker, "cost-async", create, nullptr);
  mqtt::connect_options options;
  options.set_clean_session(false);
  client.connect(options)->wait();
  PublishInBatches(
      "Paho C++ asynchronous client (the gateway's)", seconds, rate,
      [&](int i) { client.publish(Topic(i), kPayload.data(), kPayload.size(), 1, false); },
      [](Clock::time_point until) { std::this_thread::sleep_until(until); });
  client.disconnect()->wait();
}

void Synchronous(const std::string& broker, int seconds, int rate) {
  MQTTClient client = nullptr;
  MQTTClient_create(&client, broker.c_str(), "cost-sync", MQTTCLIENT_PERSISTENCE_NONE, nullptr);
  MQTTClient_connectOptions options = MQTTClient_connectOptions_initializer;
  options.cleansession = 0;
  options.reliable = 0;
  options.maxInflightMessages = 1000;
  if (const int rc = MQTTClient_connect(client, &options); rc != MQTTCLIENT_SUCCESS) {
    std::printf("Paho C synchronous client: cannot connect (%d)\n", rc);
    MQTTClient_destroy(&client);
    return;
  }
  const auto publish_one = [&](int i) {
    MQTTClient_message message = MQTTClient_message_initializer;
    message.payload = const_cast<char*>(kPayload.data());
    message.payloadlen = static_cast<int>(kPayload.size());
    message.qos = 1;
    MQTTClient_publishMessage(client, Topic(i).c_str(), &message, nullptr);
  };
  // The acknowledgements are taken once they are all in, in one wake.
  const auto take_acknowledgements = [&](Clock::time_point until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (Clock::now() < until) {
      char* topic = nullptr;
      int length = 0;
      MQTTClient_message* arrived = nullptr;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) break;
      MQTTClient_receive(client, &topic, &length, &arrived, static_cast<unsigned long>(left));
      if (arrived) {
        MQTTClient_freeMessage(&arrived);
        MQTTClient_free(topic);
      }
    }
  };
  PublishInBatches("Paho C synchronous client, one thread", seconds, rate, publish_one,
                   take_acknowledgements);
  MQTTClient_disconnect(client, 1000);
  MQTTClient_destroy(&client);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int rate = argc > 2 ? std::atoi(argv[2]) : 350;
  QTemporaryDir dir;
  tqm::e2e::BrokerProcess broker;
  const uint16_t port = tqm::e2e::FreeLoopbackPort();
  if (!broker.Start(dir.path(), port)) {
    std::printf("Mosquitto did not start\n");
    return 1;
  }
  const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
  Asynchronous(address, seconds, rate);
  Synchronous(address, seconds, rate);
  return 0;
}
