import QtQuick
import QtTest
import org.zanthe.velmora.onboard

// OnboardStatus from QML, on the simulated vehicle of VELMORA_ONBOARD_FAKE_CONFIG (an ICE portal).
Item {
    id: scene

    Component {
        id: statusComponent
        OnboardStatus {}
    }
    Component {
        id: spyComponent
        SignalSpy {
            signalName: "positionChanged"
        }
    }

    TestCase {
        id: testCase
        name: "OnboardStatus"

        function createStatus(properties) {
            const status = createTemporaryObject(statusComponent, scene, properties);
            verify(status);
            return status;
        }

        function test_properties() {
            const status = createStatus({});
            compare(status.status, OnboardStatus.Onboard);
            verify(status.supportsPosition);
            verify(status.supportsJourney);
            compare(status.positionUpdateInterval, -1);
            compare(status.journeyUpdateInterval, -1);
            verify(!status.hasJourney);
            compare(status.journey.sections.length, 0);
            compare(OnboardStatus.NotAvailable, 5);

            status.requestPosition();
            tryVerify(() => status.hasPosition, 2000);
            fuzzyCompare(status.latitude, 52.52, 0.0001);
            fuzzyCompare(status.longitude, 13.37, 0.0001);
            verify(status.hasSpeed);
            fuzzyCompare(status.speed, 160, 0.001);
            verify(!status.hasAltitude);
            verify(isNaN(status.altitude));
        }

        // Two items show one state, keep their own intervals, and the portal is polled at the smaller one.
        function test_twoItems() {
            const fast = createStatus({ positionUpdateInterval: 1 });
            const slow = createStatus({ positionUpdateInterval: 60, journeyUpdateInterval: 0 });
            compare(fast.status, slow.status);
            compare(fast.positionUpdateInterval, 1);
            compare(fast.journeyUpdateInterval, -1);
            compare(slow.positionUpdateInterval, 60);
            compare(slow.journeyUpdateInterval, 0);

            const slowSpy = createTemporaryObject(spyComponent, testCase, { target: slow });
            tryVerify(() => slowSpy.count >= 2, 5000, "polled every second, not every minute");
            compare(slow.latitude, fast.latitude);
            compare(slow.longitude, fast.longitude);
            verify(slow.hasPosition);

            // Without the fast item the next poll is a minute away, once the running timer has fired.
            fast.destroy();
            wait(1500);
            slowSpy.clear();
            wait(2500);
            compare(slowSpy.count, 0);
        }
    }
}
