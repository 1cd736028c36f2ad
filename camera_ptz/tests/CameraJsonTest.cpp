// The JSON form of cameras and camera lists: the exact written text, number
// formatting, round trips and the readers' failures with the state they
// leave behind.
#include <cmath>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <zone_detector/Polygon.h>
#include <zone_detector/Rectangle.h>
#include <zone_detector/Sector.h>

#include "camera_ptz/CameraJsonForms.h"
#include "camera_ptz/ConfigOutput.h"
#include "camera_ptz/ControlOutput.h"
#include "camera_ptz/JsonClientCameras.h"

using namespace korvanta::json;
using korvanta::Pose;
using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Rectangle;
using korvanta::filter::detection::Sector;
namespace pt = boost::property_tree;

namespace {

// Angles are given as yaw, pitch, roll, the same order in which the "ypr" array is written.
Pose makePose(float x, float y, float z, float yaw, float pitch, float roll)
{
    Pose pose;
    pose.setPosition(x, y, z);
    pose.setOrientationFromExtrinsicYPR(yaw, pitch, roll);
    return pose;
}

// Gives the list's JSON as text, for comparison with literals or for feeding back into a reader.
std::string listText(const JsonClientCameras& list)
{
    std::ostringstream out;
    list.save(out);
    return out.str();
}

// The IPs the list holds, joined by ",".
std::string ips(const JsonClientCameras& list)
{
    std::string joined;
    for (const auto& camera : list.cameras) {
        joined += (&camera == &*list.cameras.begin() ? "" : ",") + camera.first;
    }
    return joined;
}

// Loads into a fresh list, so whatever the result holds came through the text.
JsonClientCameras roundTrip(const JsonClientCameras& list)
{
    JsonClientCameras loaded;
    loaded.load(listText(list));
    return loaded;
}

// A stream whose locale groups thousands with "'" and uses "," as the
// decimal point.
struct GroupingPunct : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '\''; }
    // An octal escape: one char of value 3, meaning groups of three digits. The character '3'
    // would mean something else.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

// ---------------------------------------------------------------------------
// Written text.

TEST(CameraJson, GoldenTextOfAFullCamera)
{
    JsonClientCameraConfig camera;
    camera.config = JsonCameraConfig(true);
    camera.config.name("gate-1");
    camera.config.ip("10.1.2.3");
    camera.config.new_ip("10.1.2.4");
    camera.config.custom(R"({\"zoom\":2})"); // arrives escaped, written verbatim
    // The angles pass through the stored orientation before they are written, so the exact
    // expected text relies on six-digit rounding to hide the float error.
    camera.config.pose(makePose(1.5F, -2.0F, 3.25F, 0.5F, 0.25F, -0.125F));
    camera.config.fov(
        std::make_shared<Polygon>("p", std::vector<Point>{{0, 0}, {10, 0}, {10, 5.5}}));
    camera.control.home_pan(12.5);
    camera.control.home_tilt(-3.0);
    camera.control.home_zoom(2.0);

    // Configuration keys come out in byte order, which puts the capital F of "FieldOfView" before
    // the lowercase names. The control member follows them regardless of order. Whitespace matters
    // too: the pose writer puts a blank after its colons and the others do not.
    const std::string expected =
        R"("PTZCamera":{"FieldOfView":{"shape":"polygon","Polygon":[[0,0],[10,0],[10,5.5]]},)"
        R"("activation_url":"","camera_model":"Unknown","counter_clockwise_rotation":1,)"
        R"("custom":"{\"zoom\":2}","ip":"10.1.2.3","name":"gate-1","new_ip":"10.1.2.4",)"
        R"("password":"tulqemix","pose":{"position": [1.5,-2,3.25],"ypr": [0.5,0.25,-0.125]},)"
        R"("type":"ONVIF","user_name":"user","video_url":"",)"
        R"("control":{"home_pan":12.5,"home_tilt":-3,"home_zoom":2}})";
    // The string overload and the stream overload must give the same text.
    EXPECT_EQ(expected, camera.save());
    std::ostringstream out;
    camera.save(out);
    EXPECT_EQ(expected, out.str());

    // The configuration alone leaves the camera's object open.
    std::ostringstream configOnly;
    camera.config.save(configOnly);
    // The comma before "control" comes from the camera's own save, so the configuration's text
    // ends right before it, with the brace after "PTZCamera" still open.
    EXPECT_EQ(expected.substr(0, expected.find(",\"control\"")), configOnly.str());
}

TEST(CameraJson, GoldenTextsOfAnEmptyCameraAndOfLists)
{
    // With no configuration keys there must be no comma in front of "control".
    EXPECT_EQ(R"("PTZCamera":{"control":{}})", JsonClientCameraConfig().save());

    JsonClientCameras list;
    EXPECT_EQ("[]", listText(list));

    JsonClientCameraConfig b;
    b.config.ip("10.0.0.2");
    b.config.name("b");
    b.config.counter_clockwise_rotation(false);
    // A null zone still makes an entry and is written as {}, unlike a key that was not set at all.
    b.config.fov(nullptr);
    JsonClientCameraConfig a;
    a.config.ip("10.0.0.1");
    a.config.name("a");
    a.config.type(ptz_camera::CameraType("PELCO"));
    a.control.home_zoom(1234567.0);
    list.cameras["10.0.0.2"] = b;
    list.cameras["10.0.0.1"] = a;
    EXPECT_EQ(R"([{"PTZCamera":{"ip":"10.0.0.1","name":"a","type":"PELCO",)"
              R"("control":{"home_zoom":1.23457e+06}}},)"
              R"({"PTZCamera":{"FieldOfView":{},"counter_clockwise_rotation":0,)"
              R"("ip":"10.0.0.2","name":"b","control":{}}}])",
              listText(list));
}

TEST(CameraJson, ValueFormsOfEveryKind)
{
    // A value of one variant alternative and the exact text the visitor must write for it.
    struct Case
    {
        CameraConfigValue value;
        const char* text;
    };
    // The zones are wrapped as pointers to the base type, the alternative the value holds. The
    // rectangle's numbers start with the rotation, followed by both corners: 30, then (1, 2) and
    // (5, -3). The sector gives its two angles and then the radius.
    const Case config[] = {
        {true, "1"},
        {false, "0"},
        {ptz_camera::CameraType(), R"("ONVIF")"},
        {ptz_camera::CameraType("x"), R"("x")"},
        {std::string("a\"b\\c"), R"("a"b\c")"},
        {std::shared_ptr<korvanta::filter::detection::Zone>(), "{}"},
        {std::shared_ptr<korvanta::filter::detection::Zone>(
             std::make_shared<Sector>("s", -0.75, 0.75, 25.0)),
         R"({"shape":"sector","Sector":[-0.75,0.75,25]})"},
        {std::shared_ptr<korvanta::filter::detection::Zone>(
             std::make_shared<Rectangle>("r", std::vector<Point>{{1, 2}, {5, -3}}, 30.0)),
         R"({"shape":"rectangle","Rectangle":[30,1,2,5,-3]})"},
        {makePose(0.0F, -1e-5F, 2e6F, 1.0F, -0.5F, 3.0F),
         R"({"position": [0,-1e-05,2e+06],"ypr": [1,-0.5,3]})"},
        {2.5, "2.5"},
    };
    for (const Case& c : config) {
        std::ostringstream out;
        boost::apply_visitor(ConfigOutput(out), c.value);
        EXPECT_EQ(c.text, out.str());
    }

    // The same check for control values, which have vector and matrix alternatives in place of the
    // zone and pose. Eigen's comma initialiser fills the matrix row by row, so [1,2,3,4] pins row
    // order; its default column-major storage would read 1, 3, 2, 4.
    const struct
    {
        ControlValue value;
        const char* text;
    } control[] = {
        {true, "1"},
        {std::string("t"), R"("t")"},
        {Eigen::Vector2d(1.5, -2.0), "[1.5,-2]"},
        {(Eigen::Matrix2d() << 1, 2, 3, 4).finished(), "[1,2,3,4]"},
        {0.25, "0.25"},
    };
    for (const auto& c : control) {
        std::ostringstream out;
        boost::apply_visitor(ControlOutput(out), c.value);
        EXPECT_EQ(c.text, out.str());
    }
}

// General format, 6 significant digits, on any stream the caller hands in.
TEST(CameraJson, NumberFormat)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // General notation turns to an exponent below 1e-4 or when the number needs more than six
    // integer digits, hence the pairs on either side: 0.0001 against 1e-05, and 123456 against
    // 1.23457e+06. The sum 0.1 + 0.2 is not exactly 0.3 as a double and shows the rounding.
    const Case cases[] = {
        {0.0, "0"},         {1e-5, "1e-05"}, {123456.0, "123456"}, {1234567.0, "1.23457e+06"},
        {0.1 + 0.2, "0.3"}, {-3.5, "-3.5"},  {1e-4, "0.0001"},     {0.1234567, "0.123457"},
    };
    std::ostringstream plain;
    std::ostringstream customised;
    customised << std::fixed << std::setprecision(2) << std::boolalpha << std::showpos;
    // The locale takes ownership of the new facet, so nothing has to delete it here.
    customised.imbue(std::locale(std::locale::classic(), new GroupingPunct));
    for (const Case& c : cases) {
        // The same texts are expected from an untouched stream and from one whose precision, sign,
        // bool and locale settings would each alter the output.
        for (std::ostringstream* out : {&plain, &customised}) {
            // Empties the text but keeps the format settings, so the second stream stays
            // customised for every case.
            out->str("");
            JsonControlInterfaceData control;
            control.home_pan(c.value);
            control.save(*out);
            EXPECT_EQ(std::string(R"("control":{"home_pan":)") + c.text + "}", out->str());
        }
    }
    // The caller's settings are back afterwards.
    customised.str("");
    // One line proves several settings restored: the plus sign, the grouping mark, the decimal
    // comma, two fixed decimals and the bool as a word.
    customised << 1234.5 << ' ' << true;
    EXPECT_EQ("+1'234,50 true", customised.str());
}

// ---------------------------------------------------------------------------
// Round trips.

TEST(CameraJson, ListRoundTripRestoresEveryCamera)
{
    JsonClientCameras list;
    JsonClientCameraConfig full;
    // Seeded, so that all thirteen keys go through the text, including the default field of view.
    full.config = JsonCameraConfig(true);
    full.config.ip("10.0.0.5");
    full.config.name("north");
    full.config.type(ptz_camera::CameraType("PELCO"));
    full.config.counter_clockwise_rotation(true);
    full.config.custom(R"({\"k\":\"v\"})");
    full.config.pose(makePose(12.25F, -3.5F, 6.0F, 1.2F, -0.3F, 0.1F));
    // Has more digits than the writer keeps, to show what a round trip loses: 1.23456789 comes
    // back as 1.23457.
    full.control.home_pan(1.23456789);
    full.control.home_tilt(-45.0);
    full.control.home_zoom(9999.0);
    list.cameras["10.0.0.5"] = full;
    // The second camera sets just two keys, to show that reading adds none of the defaults.
    JsonClientCameraConfig bare;
    bare.config.ip("10.0.0.6");
    bare.config.counter_clockwise_rotation(false);
    list.cameras["10.0.0.6"] = bare;

    const JsonClientCameras loaded = roundTrip(list);
    ASSERT_EQ("10.0.0.5,10.0.0.6", ips(loaded));

    const JsonClientCameraConfig& a = loaded.cameras.at("10.0.0.5");
    // No key may be lost or added on the way.
    EXPECT_EQ(full.config.size(), a.config.size());
    for (const std::string& key :
         {name_name, camera_model_name, video_url_name, activation_url_name, user_name_name,
          password_name, ip_name, new_ip_name}) {
        // Reads the stored alternative directly, so a value that came back as another kind would
        // throw instead of comparing equal.
        EXPECT_EQ(boost::get<std::string>(full.config.at(key)),
                  boost::get<std::string>(a.config.at(key)))
            << key;
    }
    // The custom text is written as it arrives, escaped, and read back unescaped.
    EXPECT_EQ(R"({"k":"v"})", a.config.custom());
    EXPECT_EQ("PELCO", a.config.type().text());
    EXPECT_TRUE(a.config.counter_clockwise_rotation());
    EXPECT_TRUE(a.config.pose().position().isApprox(Eigen::Vector3f(12.25F, -3.5F, 6.0F)));
    // The tolerance is needed because the angles were rounded to six digits in the text and the
    // orientation was rebuilt from them.
    EXPECT_TRUE(a.config.pose().orientation().isApprox(full.config.pose().orientation(), 1e-5F));
    ASSERT_TRUE(a.config.fov());
    EXPECT_EQ("rectangle", a.config.fov()->type());
    EXPECT_EQ("north", a.config.fov()->name()); // named after the camera on reading
    EXPECT_EQ(3U, a.control.size());
    EXPECT_EQ(1.23457, a.control.home_pan()); // 6 significant digits
    EXPECT_EQ(-45.0, a.control.home_tilt());
    EXPECT_EQ(9999.0, a.control.home_zoom());

    const JsonClientCameraConfig& b = loaded.cameras.at("10.0.0.6");
    // Just the IP and the turning sense; a stored false counts as an entry like any other value.
    EXPECT_EQ(2U, b.config.size());
    EXPECT_FALSE(b.config.counter_clockwise_rotation());
    // An empty "control" object still gives the three home values.
    EXPECT_EQ(3U, b.control.size());
    EXPECT_EQ(0.0, b.control.home_pan());
}

TEST(CameraJson, FieldOfViewShapesRoundTrip)
{
    // Sends one zone through a list's text and returns what was read. The returned shared pointer
    // keeps the zone alive after the loaded list is destroyed.
    const auto check = [](const std::shared_ptr<korvanta::filter::detection::Zone>& zone) {
        JsonClientCameras list;
        // The map key and the stored IP have to agree, because the reader takes the key from the
        // stored IP and the lookup below uses it.
        list.cameras["ip"].config.ip("ip");
        list.cameras["ip"].config.fov(zone);
        const JsonClientCameras loaded = roundTrip(list);
        return loaded.cameras.at("ip").config.fov();
    };

    // The corners are given neither lowest first nor highest first, so the check also shows that
    // the reader keeps them as written.
    const auto rectangle = std::dynamic_pointer_cast<Rectangle>(
        check(std::make_shared<Rectangle>("r", std::vector<Point>{{5, -3}, {1, 2.5}}, 30.5)));
    ASSERT_TRUE(rectangle);
    std::vector<Point> corners;
    double rotation = 0.0;
    rectangle->getRectangle(corners, rotation);
    ASSERT_EQ(2U, corners.size());
    EXPECT_EQ(5.0, corners[0].x());
    EXPECT_EQ(-3.0, corners[0].y());
    EXPECT_EQ(1.0, corners[1].x());
    EXPECT_EQ(2.5, corners[1].y());
    EXPECT_EQ(30.5, rotation);

    // The first angle is larger than the second, and both must come back in that order without
    // being swapped or wrapped.
    const auto sector =
        std::dynamic_pointer_cast<Sector>(check(std::make_shared<Sector>("s", 2.5, -2.75, 40)));
    ASSERT_TRUE(sector);
    double minAngle = 0.0;
    double maxAngle = 0.0;
    double radius = 0.0;
    sector->getSector(minAngle, maxAngle, radius);
    EXPECT_EQ(2.5, minAngle);
    EXPECT_EQ(-2.75, maxAngle);
    EXPECT_EQ(40.0, radius);

    // Four vertices without a repeated closing point; the size check shows that neither writing
    // nor reading adds one.
    const std::vector<Point> drawn{{0, 0}, {0, 4.25}, {-3, 4}, {-3, 0.5}};
    const auto polygon = check(std::make_shared<Polygon>("p", drawn));
    ASSERT_TRUE(polygon);
    EXPECT_EQ("polygon", polygon->type());
    std::vector<Point> vertices;
    std::dynamic_pointer_cast<Polygon>(polygon)->getPolygon(vertices);
    ASSERT_EQ(drawn.size(), vertices.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].x(), vertices[i].x()) << i;
        EXPECT_EQ(drawn[i].y(), vertices[i].y()) << i;
    }

    // A null zone is written as {}, which has no shape, and so it is read as a null pointer again.
    EXPECT_FALSE(check(nullptr));
}

TEST(CameraJson, PoseRoundTripAndCalibrationRecord)
{
    const Pose written = makePose(-7.5F, 0.125F, 4.0F, -2.0F, 0.7F, -0.4F);
    std::ostringstream out;
    // The record is assembled by hand because pose2Json writes only the pose's value, without a
    // member name. It has the two members that loadCalibration requires.
    out << "{\"ip\":\"10.9.9.9\",\"pose\":";
    pose2Json(out, written);
    out << '}';
    std::istringstream in(out.str());
    pt::ptree tree;
    pt::read_json(in, tree);

    JsonClientCameraConfig camera;
    // Seeded and given a home position, so the checks below can show that a calibration leaves the
    // name and the control data alone.
    camera.config = JsonCameraConfig(true);
    camera.control.home_pan(5.0);
    camera.loadCalibration(tree);
    EXPECT_EQ("10.9.9.9", camera.config.ip());
    EXPECT_TRUE(camera.config.pose().position().isApprox(written.position()));
    EXPECT_TRUE(camera.config.pose().orientation().isApprox(written.orientation(), 1e-5F));
    EXPECT_EQ(0, camera.config.pose().stamp());
    EXPECT_EQ("ptz_camera", camera.config.name());
    EXPECT_EQ(5.0, camera.control.home_pan());

    // The record's members are required: "ip" is read first.
    pt::ptree noPose;
    // This IP is stored before the missing pose throws, so the camera ends up with the new address
    // and the old pose.
    noPose.put("ip", "10.1.1.1");
    EXPECT_THROW(camera.loadCalibration(noPose), pt::ptree_bad_path);
    EXPECT_EQ("10.1.1.1", camera.config.ip());
    EXPECT_TRUE(camera.config.pose().position().isApprox(written.position()));
    pt::ptree noIp;
    noIp.put_child("pose", tree.get_child("pose"));
    // Here the first lookup already fails, so the pose in the record is not reached.
    EXPECT_THROW(camera.loadCalibration(noIp), pt::ptree_bad_path);
}

// ---------------------------------------------------------------------------
// Reader failures and what they leave behind.

namespace {

// Selects which of the list's two text readers a case runs.
enum class Reader { Load, LoadResult };

// The outcome a case expects, one enumerator per exception type caught below, plus success.
enum class Error { None, Parse, BadPath, BadData };

struct ListFailureCase
{
    // Used in failure messages and, with other characters replaced, as the test's name; it
    // therefore has to be unique.
    const char* what;
    Reader reader;
    std::string text;
    Error error;
    // Null means that the message is not compared, which suits errors whose wording comes from the
    // JSON parser.
    const char* message; // compared for parse errors
    // The list's keys joined by commas. "old" means the reader failed before clearing the list,
    // empty text that it was cleared and nothing was stored.
    const char* ipsAfter;
};

// Arrays inside each other without any content: a depth of 2 gives "[[]]".
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A list element with the given camera body.
std::string element(const std::string& body) { return R"({"PTZCamera":{)" + body + "}}"; }

// Sorts before the second element, so cases that put the second one first in the text also show
// that the list is ordered by IP.
const std::string good1 = element(R"("ip":"10.0.0.1","name":"one")");
const std::string good2 = element(R"("ip":"10.0.0.2","name":"two")");

} // namespace

// Needs no shared state, because each case builds its own list.
class ListReaderFailures : public ::testing::TestWithParam<ListFailureCase>
{
};

TEST_P(ListReaderFailures, ThrowAndKeepTheDocumentedState)
{
    const ListFailureCase& c = GetParam();
    JsonClientCameras list;
    // An entry that none of the texts contains, so its survival tells whether the reader got as
    // far as clearing the list.
    list.cameras["old"].config.ip("old");

    try {
        if (c.reader == Reader::Load) {
            list.load(c.text);
        } else {
            list.loadResult(c.text);
        }
        // Reached only if nothing was thrown, so a case that expects an error fails here instead
        // of passing silently.
        EXPECT_EQ(Error::None, c.error) << c.what << ": no error";
    } catch (const pt::json_parser_error& e) {
        EXPECT_EQ(Error::Parse, c.error) << c.what << ": " << e.what();
        if (c.message != nullptr) {
            // message() is the bare reason; what() may add a file name and line number.
            EXPECT_EQ(c.message, e.message()) << c.what;
        }
    } catch (const pt::ptree_bad_path& e) {
        EXPECT_EQ(Error::BadPath, c.error) << c.what << ": " << e.what();
    } catch (const pt::ptree_bad_data& e) {
        EXPECT_EQ(Error::BadData, c.error) << c.what << ": " << e.what();
    }
    // Runs after success and failure alike, since the state left behind matters in both.
    EXPECT_EQ(c.ipsAfter, ips(list)) << c.what;
}

// Malformed text and a missing "result" are noticed before the list is cleared and leave "old". A
// wrong count of numbers also raises a parse error, but only while an element is being read, so
// "old" is gone by then. A rectangle needs five numbers: the rotation and two corners of two each.
// Nesting of 256 levels still parses and then fails for want of a PTZCamera member, which is why
// that case expects a bad path and an empty list.
INSTANTIATE_TEST_SUITE_P(
    CameraJson, ListReaderFailures,
    ::testing::Values(
        ListFailureCase{"not JSON", Reader::Load, "[{\"PTZCamera\":", Error::Parse, nullptr, "old"},
        ListFailureCase{"not JSON either", Reader::LoadResult, "nonsense", Error::Parse, nullptr,
                        "old"},
        ListFailureCase{"deep nesting", Reader::Load, nested(100000), Error::Parse,
                        "nesting deeper than 256 levels", "old"},
        ListFailureCase{"deep nesting in result", Reader::LoadResult,
                        "{\"result\":" + nested(300) + "}", Error::Parse,
                        "nesting deeper than 256 levels", "old"},
        ListFailureCase{"nesting at the limit is read", Reader::Load, nested(256), Error::BadPath,
                        nullptr, ""},
        ListFailureCase{"missing result", Reader::LoadResult, "{}", Error::BadPath, nullptr, "old"},
        ListFailureCase{"empty result", Reader::LoadResult, R"({"result":[]})", Error::None,
                        nullptr, ""},
        ListFailureCase{"result list", Reader::LoadResult,
                        R"({"result":[)" + good2 + "," + good1 + "]}", Error::None, nullptr,
                        "10.0.0.1,10.0.0.2"},
        ListFailureCase{"members of an object are elements", Reader::Load,
                        R"({"x":)" + good2 + R"(,"y":)" + good1 + "}", Error::None, nullptr,
                        "10.0.0.1,10.0.0.2"},
        ListFailureCase{"missing PTZCamera after a good element", Reader::Load,
                        "[" + good1 + R"(,{"Camera":{}},)" + good2 + "]", Error::BadPath, nullptr,
                        "10.0.0.1"},
        ListFailureCase{"rectangle of four numbers", Reader::Load,
                        "[" + good1 + "," +
                            element(R"("ip":"x","FieldOfView":{"shape":"rectangle",)"
                                    R"("Rectangle":[0,1,2,3]})") +
                            "]",
                        Error::Parse, "Rectangle node size is not 5", "10.0.0.1"},
        ListFailureCase{"sector of two numbers", Reader::Load,
                        "[" + element(R"("FieldOfView":{"shape":"sector","Sector":[0,1]})") + "]",
                        Error::Parse, "XYZ node size is not 3", ""},
        ListFailureCase{"polygon vertex of three numbers", Reader::Load,
                        "[" +
                            element(R"("FieldOfView":{"shape":"polygon",)"
                                    R"("Polygon":[[0,0],[1,0,0],[1,1]]})") +
                            "]",
                        Error::Parse, "XY node size is not 2", ""},
        ListFailureCase{"ypr of two numbers", Reader::Load,
                        "[" + element(R"("pose":{"position": [0,0,0],"ypr": [0,0]})") + "]",
                        Error::Parse, "XYZ node size is not 3", ""},
        ListFailureCase{"pose without ypr", Reader::Load,
                        "[" + element(R"("pose":{"position": [0,0,0]})") + "]", Error::BadPath,
                        nullptr, ""},
        ListFailureCase{"shape without its numbers", Reader::Load,
                        "[" + element(R"("FieldOfView":{"shape":"sector"})") + "]", Error::BadPath,
                        nullptr, ""},
        ListFailureCase{"position that is no number", Reader::Load,
                        "[" + element(R"("pose":{"position": [0,"a",0],"ypr": [0,0,0]})") + "]",
                        Error::BadData, nullptr, ""},
        ListFailureCase{"turning sense that is no bool", Reader::Load,
                        "[" + element(R"("counter_clockwise_rotation":"yes")") + "]",
                        Error::BadData, nullptr, ""},
        ListFailureCase{"polygon vertex that is no number", Reader::Load,
                        "[" + element(R"("FieldOfView":{"shape":"polygon","Polygon":[[0,[]]]})") +
                            "]",
                        Error::BadData, nullptr, ""}),
    [](const ::testing::TestParamInfo<ListFailureCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            // Test names may hold only letters, digits and underscores, so blanks are replaced.
            // The cast is needed because isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// A key that fails to read keeps its value; the keys read before it take
// their new values and the ones after it are not read.
TEST(CameraJson, CameraReaderFailureKeepsTheFailedKey)
{
    JsonClientCameraConfig camera;
    camera.config = JsonCameraConfig(true);
    // Kept as a pointer, so the later comparison shows that the very same zone is still in place
    // and not an equal new one.
    const auto fovBefore = camera.config.fov();

    // The position has two numbers instead of three, so reading stops at the pose. What counts is
    // the order in load(), not that of the text: name and IP come before the pose, field of view
    // and custom text after it.
    EXPECT_THROW(camera.load(std::string(R"({"name":"new","ip":"10.0.0.3",)"
                                         R"("pose":{"position": [1,2],"ypr": [0,0,0]},)"
                                         R"("FieldOfView":{},"custom":"c"})")),
                 pt::json_parser_error);
    EXPECT_EQ("new", camera.config.name());
    EXPECT_EQ("10.0.0.3", camera.config.ip());
    EXPECT_TRUE(camera.config.pose().position().isZero());
    // Had the field of view been read, its empty object would have left a null pointer here.
    EXPECT_EQ(fovBefore, camera.config.fov());
    EXPECT_EQ("", camera.config.custom());

    // Text that is not JSON changes nothing.
    EXPECT_THROW(camera.load(std::string(R"({"name":"newer")")), pt::json_parser_error);
    // Refused while parsing because it is deeper than 256 levels, so the name set by the first
    // load must remain.
    EXPECT_THROW(camera.load(nested(1000)), pt::json_parser_error);
    EXPECT_EQ("new", camera.config.name());
}

TEST(CameraJson, ControlMemberReplacesTheControlData)
{
    JsonClientCameraConfig camera;
    // A key that load() does not read. The text below holds it too, so its absence afterwards
    // shows that only the three home values are taken over.
    camera.control[commanded_pan_name] = 3.0;
    camera.control.home_tilt(7.0);
    camera.load(
        std::string(R"({"control":{"home_pan":"12.5","home_zoom":"far","commanded_pan":1}})"));
    EXPECT_EQ(3U, camera.control.size()); // other control keys are dropped
    // A quoted number is read like a bare one, because the property tree keeps every value as
    // text.
    EXPECT_EQ(12.5, camera.control.home_pan());
    // Missing from the text, so it becomes 0.0 and does not keep the earlier 7.0.
    EXPECT_EQ(0.0, camera.control.home_tilt());
    // "far" is not a number; it also becomes 0.0, and the load does not throw.
    EXPECT_EQ(0.0, camera.control.home_zoom());

    // Without a "control" member the control data stays.
    camera.load(std::string(R"({"name":"n"})"));
    EXPECT_EQ(12.5, camera.control.home_pan());
}

TEST(CameraJson, DuplicateAndMissingIp)
{
    JsonClientCameras list;
    // Three elements give two entries: the second has no IP and goes under the empty key, and the
    // third replaces the first because both have the same IP.
    list.load("[" + element(R"("ip":"10.0.0.1","name":"first")") + "," +
              element(R"("name":"no address")") + "," +
              element(R"("ip":"10.0.0.1","name":"second")") + "]");
    EXPECT_EQ(",10.0.0.1", ips(list));
    EXPECT_EQ("second", list.cameras.at("10.0.0.1").config.name());
    EXPECT_EQ("no address", list.cameras.at("").config.name());
    // The empty key comes from the getter's fallback; the configuration itself still has no IP
    // entry.
    EXPECT_FALSE(list.cameras.at("").config.is_ip());
}

TEST(CameraJson, TurningSenseReadsNumbersAndWords)
{
    JsonClientCameras list;
    // The tree holds all three values as text, "1", "true" and "false", so one bool reader handles
    // a JSON number, a quoted word and a JSON literal.
    list.load("[" + element(R"("ip":"a","counter_clockwise_rotation":1)") + "," +
              element(R"("ip":"b","counter_clockwise_rotation":"true")") + "," +
              element(R"("ip":"c","counter_clockwise_rotation":false)") + "]");
    EXPECT_TRUE(list.cameras.at("a").config.counter_clockwise_rotation());
    EXPECT_TRUE(list.cameras.at("b").config.counter_clockwise_rotation());
    EXPECT_FALSE(list.cameras.at("c").config.counter_clockwise_rotation());
    // A false that was read is different from an absent key, although the getter returns false for
    // both.
    EXPECT_TRUE(list.cameras.at("c").config.is_counter_clockwise_rotation());
}
