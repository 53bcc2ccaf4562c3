import QtQuick
import QtTest
import org.zanthe.velmora
import org.zanthe.velmora.ui
import org.zanthe.velmora.onboard

// The installed QML modules load by URI from the install prefix's import path.
Item {
    id: scene
    width: 100
    height: 100

    Manager {
        id: manager
    }
    OnboardStatus {
        id: onboardStatus
    }
    VehicleSectionItem {
        id: coach
        section: coachValue
        property vehicleSection coachValue
    }

    TestCase {
        name: "InstalledModules"
        when: windowShown

        function test_core() {
            verify(manager.backends.length > 0, "the embedded network configurations load");
            compare(LineMode.iconName(Line.Unknown), "question");
            compare(Disruption.NoService, 1024);
        }

        function test_onboard() {
            compare(onboardStatus.positionUpdateInterval, -1);
            verify(!onboardStatus.hasPosition);
        }

        function test_ui() {
            compare(coach.source, ":/org.zanthe.velmora/ui/assets/passengercar.svg");
            waitForRendering(coach);
            compare(coach.implicitWidth, 48);
        }
    }
}
