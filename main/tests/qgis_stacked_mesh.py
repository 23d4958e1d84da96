"""What QGIS's mesh layer makes of a layered NetCDF result: its stacked mesh.

    QT_QPA_PLATFORM=offscreen /usr/bin/python3 qgis_stacked_mesh.py FILE GROUP FACE DEPTH_FROM DEPTH_TO

Loads FILE as a mesh layer (provider "mdal") and, for its dataset group GROUP in the last record,
prints
    GROUP <on volumes 0|1> <most layers of a column>
    LEVELS <the layer faces of face FACE (0-based), surface first>
    VALUES <its layers' values, top first>
    MAP <the value the map shows at every face, by the layer's default averaging, space separated>
    DEPTH <the mean over depths DEPTH_FROM to DEPTH_TO below the surface at face FACE>
Exit status 3 when QGIS cannot be imported, 4 when the group is missing.
"""
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from qgis.core import (QgsApplication, QgsMeshDatasetGroupMetadata, QgsMeshDatasetIndex, QgsMeshLayer,
                           QgsMeshRelativeHeightAveragingMethod)
except ImportError as e:
    print("python3-qgis cannot be imported: %s" % e)
    sys.exit(3)


def main():
    path, name, face, lo, hi = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
    app = QgsApplication([], False)
    app.initQgis()
    layer = QgsMeshLayer(path, "layered", "mdal")
    provider = layer.dataProvider()
    for g in range(provider.datasetGroupCount()):
        meta = provider.datasetGroupMetadata(QgsMeshDatasetIndex(g, 0))
        if meta.name() != name:
            continue
        last = QgsMeshDatasetIndex(g, provider.datasetCount(g) - 1)
        volumes = meta.dataType() == QgsMeshDatasetGroupMetadata.DataOnVolumes
        print("GROUP %d %d" % (volumes, meta.maximumVerticalLevelsCount()))
        one = provider.dataset3dValues(last, face, 1)
        print("LEVELS " + " ".join("%.6g" % z for z in one.verticalLevels()))
        print("VALUES " + " ".join("%.7g" % v for v in one.values()))
        every = provider.dataset3dValues(last, 0, provider.faceCount())
        shown = layer.rendererSettings().averagingMethod().calculate(every)
        print("MAP " + " ".join("%.7g" % shown.value(f).scalar() for f in range(provider.faceCount())))
        depth = QgsMeshRelativeHeightAveragingMethod(lo, hi, True).calculate(one)
        print("DEPTH %.7g" % depth.value(0).scalar())
        sys.stdout.flush()
        os._exit(0)
    print("no dataset group %s" % name)
    sys.stdout.flush()
    os._exit(4)


if __name__ == "__main__":
    main()
