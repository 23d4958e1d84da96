"""Signed volumes of the cells of legacy VTK files, as VTK's cell-size filter computes them.

    /usr/bin/python3 vtk_cell_volumes.py FILE...

Prints one line per file
    FILE <path> <cells> <wedges> <hexahedra> <cells of volume <= 0> <smallest volume> <total volume>
         <cells of volume < 0>
Exit status 3 when VTK's Python module cannot be imported.
"""
import sys

try:
    from vtkmodules.vtkFiltersVerdict import vtkCellSizeFilter
    from vtkmodules.vtkIOLegacy import vtkUnstructuredGridReader
except ImportError as e:
    print("python3-vtk9 cannot be imported: %s" % e)
    sys.exit(3)

WEDGE, HEXAHEDRON = 13, 12


def main():
    for path in sys.argv[1:]:
        reader = vtkUnstructuredGridReader()
        reader.SetFileName(path)
        reader.Update()
        grid = reader.GetOutput()
        sizes = vtkCellSizeFilter()
        sizes.SetInputData(grid)
        sizes.ComputeVertexCountOff()
        sizes.ComputeLengthOff()
        sizes.ComputeAreaOff()
        sizes.ComputeVolumeOn()
        sizes.Update()
        volume = sizes.GetOutput().GetCellData().GetArray("Volume")
        n = grid.GetNumberOfCells()
        values = [volume.GetValue(c) for c in range(n)] if volume is not None else []
        types = [grid.GetCellType(c) for c in range(n)]
        print("FILE %s %d %d %d %d %.9g %.9g %d" % (path, n, types.count(WEDGE), types.count(HEXAHEDRON),
                                                  sum(1 for v in values if v <= 0.0), min(values) if values else 0.0,
                                                  sum(values), sum(1 for v in values if v < 0.0)))


if __name__ == "__main__":
    main()
