import QtQuick
import QtTest
import org.zanthe.velmora.ui

// The nine-slice frame rendered in a real (offscreen) window.
Item {
    id: scene
    width: 300
    height: 300

    // What the window shows where nothing is painted.
    readonly property color windowColor: "#ffffff"

    TestCase {
        id: testCase
        name: "StyledFrameSvgItem"
        when: windowShown

        Component {
            id: frameComponent
            StyledFrameSvgItem {
                source: ":/org.zanthe.velmora/ui/assets/passengercar.svg"
                lineColor: "#ff0000"
                backgroundColor: "#0000ff"
                width: 48
                height: 200
            }
        }

        function createFrame(properties) {
            const frame = createTemporaryObject(frameComponent, scene, properties);
            verify(frame);
            return frame;
        }

        function grab(item) {
            waitForRendering(item);
            return grabImage(item);
        }

        function verifyPixel(image, x, y, color) {
            verify(Qt.colorEqual(image.pixel(x, y), color), `pixel ${x},${y} is ${image.pixel(x, y)}, not ${color}`);
        }

        function test_defaults() {
            const frame = createTemporaryObject(frameComponent, scene, { source: "" });
            compare(frame.borderTop, 0);
            compare(frame.borderBottom, 0);
            compare(frame.borderLeft, 0);
            compare(frame.borderRight, 0);
            compare(frame.implicitWidth, 48);
            compare(frame.implicitHeight, 48);
        }

        // Equal values notify nothing; the colours share one signal.
        function test_notifications() {
            const frame = createFrame({});
            const spy = createTemporaryObject(spyComponent, testCase, { target: frame, signalName: "colorChanged" });
            frame.lineColor = "#ff0000";
            compare(spy.count, 0);
            frame.lineColor = "#00ff00";
            frame.backgroundColor = "#00ff00";
            compare(spy.count, 2);
            const borderSpy = createTemporaryObject(spyComponent, testCase, { target: frame, signalName: "borderTopChanged" });
            frame.borderTop = 0;
            frame.borderTop = 4;
            compare(borderSpy.count, 1);
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }

        // Corners keep their size and only the band between the borders stretches.
        function test_nineSlice() {
            const frame = createFrame({ borderTop: 36, borderBottom: 10 });
            const image = grab(frame);
            compare(image.width, 48);
            compare(image.height, 200);
            verifyPixel(image, 24, 2, "#ff0000");      // top edge, not stretched
            verifyPixel(image, 24, 198, "#ff0000");    // bottom edge, at the item's bottom
            verifyPixel(image, 24, 100, "#0000ff");    // stretched body
            verifyPixel(image, 4, 100, "#ff0000");     // stretched side outline
            verifyPixel(image, 1, 100, windowColor); // outside the outline
            verifyPixel(image, 24, 30, "#0000ff");
        }

        // Without borders the whole drawing stretches: the top edge moves down with the scale.
        function test_withoutBorders() {
            const image = grab(createFrame({}));
            verifyPixel(image, 24, 1, windowColor);
            verifyPixel(image, 24, 100, "#0000ff");
        }

        function test_colourChangeReloads() {
            const frame = createFrame({ borderTop: 36, borderBottom: 10 });
            verifyPixel(grab(frame), 24, 100, "#0000ff");
            frame.backgroundColor = "#00ff00";
            frame.lineColor = "#000000";
            const image = grab(frame);
            verifyPixel(image, 24, 100, "#00ff00");
            verifyPixel(image, 24, 2, "#000000");
        }

        function test_borderChangeRepaints() {
            const frame = createFrame({ borderTop: 36, borderBottom: 10 });
            verifyPixel(grab(frame), 24, 198, "#ff0000");
            frame.borderBottom = 0;
            const image = grab(frame);
            // The bottom row now stretches over the whole lower part: the edge moves off the last rows.
            verify(!Qt.colorEqual(image.pixel(24, 196), "#ff0000"), image.pixel(24, 196));
            verifyPixel(image, 24, 2, "#ff0000");
        }

        // Borders larger than the drawing or the item leave empty cells, which are skipped.
        function test_oversizedBorders() {
            const frame = createFrame({ borderTop: 60, borderBottom: 10, height: 100 });
            const image = grab(frame);
            verifyPixel(image, 24, 98, "#ff0000");
            const tiny = createFrame({ borderTop: 36, borderBottom: 10, height: 20 });
            grab(tiny);
        }

        function test_missingSource() {
            ignoreWarning(/Failed to open SVG file: ".*nonexistent.svg" ".+"/);
            const frame = createFrame({ source: ":/org.zanthe.velmora/ui/assets/nonexistent.svg" });
            const image = grab(frame);
            verifyPixel(image, 24, 100, windowColor);
        }

        // A drawing without the style element keeps its own colours.
        function test_unstyledDrawing() {
            const frame = createFrame({ source: ":/org.zanthe.velmora/ui/assets/occupancy-full.svg", width: 22, height: 22 });
            const image = grab(frame);
            compare(frame.implicitWidth, 22);
            verifyPixel(image, 1, 11, "#000000");
        }
    }
}
