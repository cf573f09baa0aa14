// The Grafana dashboard and the alert rules the package ships, against a real Prometheus
// scraping the gateway over a simulated bus: every panel's query, with the dashboard's
// variables set to one line and one station, finds the series it is drawn from; the
// variables' own queries find the line and the station; every rule evaluates cleanly.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <map>
#include <set>

#include "gateway_e2e_fixture.h"
#include "plant_processes.h"

namespace tqm::e2e {
namespace {

using Labels = std::map<QString, QString>;

// What Grafana puts in for the dashboard's variables: one line, one station, and a rate
// window of a few of this test's 1 s scrapes.
QString WithVariables(QString expr) {
  return expr.replace(QStringLiteral("$__rate_interval"), QStringLiteral("10s"))
      .replace(QStringLiteral("$station"), QStringLiteral("1"))
      .replace(QStringLiteral("$line"), QStringLiteral("hall-a"));
}

// Whether `result` (an instant query's) holds a series with `labels` and a number for its value.
bool HasSeries(const QJsonArray& result, const Labels& labels) {
  for (const QJsonValue& series : result) {
    const QJsonObject metric = series.toObject()[QStringLiteral("metric")].toObject();
    bool match = true;
    for (const auto& [name, value] : labels) match = match && metric[name].toString() == value;
    const QString value = series.toObject()[QStringLiteral("value")].toArray()[1].toString();
    if (match && std::isfinite(value.toDouble())) return true;
  }
  return false;
}

TEST_F(GatewayE2e, EveryDashboardPanelFindsItsSeriesAndEveryAlertRuleEvaluates) {
  if (QStandardPaths::findExecutable(QStringLiteral("prometheus")).isEmpty()) {
    GTEST_SKIP() << "prometheus is not installed";
  }
  QFile file(QStringLiteral(TQM_DASHBOARD_JSON));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject dashboard = QJsonDocument::fromJson(file.readAll()).object();
  ASSERT_FALSE(dashboard.isEmpty()) << "the dashboard is no JSON object";

  StartLine(QStringLiteral("hall-a"), 2);
  StartBroker();
  StartGateway(WriteConfig(MqttToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.2)));
  PrometheusProcess prometheus;
  ASSERT_TRUE(prometheus.Start(dir_.path(), FreeLoopbackPort(), metrics_port_,
                               QStringLiteral(TQM_ALERT_RULES)));

  // The series each panel shows for line hall-a and station 1, by the panel's title.
  const std::map<QString, Labels> expected = {
      {QStringLiteral("Temperatures"),
       {{"line", "hall-a"}, {"station", "1"}, {"parameter", "temperature"}}},
      {QStringLiteral("Modules online per line"), {{"line", "hall-a"}}},
      {QStringLiteral("Request results per second"), {{"line", "hall-a"}, {"result", "ok"}}},
      {QStringLiteral("Round-trip time"), {{"line", "hall-a"}}},
      {QStringLiteral("Line load"), {{"line", "hall-a"}}},
      {QStringLiteral("MQTT link"), {{"job", "tqm26"}}},
  };
  std::set<QString> drawn;
  for (const QJsonValue& value : dashboard[QStringLiteral("panels")].toArray()) {
    const QJsonObject panel = value.toObject();
    const QString title = panel[QStringLiteral("title")].toString();
    SCOPED_TRACE(title.toStdString());
    drawn.insert(title);
    const auto labels = expected.find(title);
    ASSERT_NE(labels, expected.end()) << "a panel this test does not know";
    EXPECT_EQ(panel[QStringLiteral("datasource")].toObject()[QStringLiteral("uid")].toString(),
              QStringLiteral("${datasource}"));
    const QJsonArray targets = panel[QStringLiteral("targets")].toArray();
    ASSERT_FALSE(targets.isEmpty());
    for (const QJsonValue& target : targets) {
      const QString expr = WithVariables(target.toObject()[QStringLiteral("expr")].toString());
      SCOPED_TRACE(expr.toStdString());
      QJsonArray result;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            result = prometheus.Query(expr);
            return HasSeries(result, labels->second);
          },
          kBoundMs))
          << QJsonDocument(result).toJson().toStdString();
    }
  }
  EXPECT_EQ(drawn.size(), expected.size()) << "a panel is missing";

  // The variables: the data source, and the lines and stations Prometheus knows.
  const std::map<QString, QString> found_by = {{"line", "hall-a"}, {"station", "1"}};
  const QRegularExpression label_values(QStringLiteral(R"(^label_values\((.+), *(\w+)\)$)"));
  std::set<QString> variables;
  for (const QJsonValue& value :
       dashboard[QStringLiteral("templating")].toObject()[QStringLiteral("list")].toArray()) {
    const QJsonObject variable = value.toObject();
    const QString name = variable[QStringLiteral("name")].toString();
    SCOPED_TRACE(name.toStdString());
    variables.insert(name);
    if (variable[QStringLiteral("type")].toString() != QStringLiteral("query")) continue;
    const auto match = label_values.match(variable[QStringLiteral("definition")].toString());
    ASSERT_TRUE(match.hasMatch());
    ASSERT_EQ(found_by.count(name), 1u);
    const QString path =
        QStringLiteral("/api/v1/label/%1/values?match[]=%2")
            .arg(match.captured(2),
                 QString::fromLatin1(QUrl::toPercentEncoding(WithVariables(match.captured(1)))));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return prometheus.Api(path)[QStringLiteral("data")].toArray().contains(found_by.at(name));
        },
        kBoundMs));
  }
  EXPECT_EQ(variables, (std::set<QString>{"datasource", "line", "station"}));

  // Every alert rule has been evaluated against the gateway's metrics, without an error.
  QJsonArray rules;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QJsonArray groups =
            prometheus.Api(QStringLiteral("/api/v1/rules"))[QStringLiteral("data")]
                .toObject()[QStringLiteral("groups")]
                .toArray();
        if (groups.size() != 1) return false;
        rules = groups[0].toObject()[QStringLiteral("rules")].toArray();
        for (const QJsonValue& rule : rules) {
          if (rule.toObject()[QStringLiteral("health")].toString() != QStringLiteral("ok")) {
            return false;
          }
        }
        return rules.size() == 5;
      },
      kBoundMs))
      << QJsonDocument(rules).toJson().toStdString() << prometheus.Log().toStdString();
}

}  // namespace
}  // namespace tqm::e2e
