"""The data arrays VTK's legacy reader finds in a VTK file.

    /usr/bin/python3 vtk_arrays.py FILE

Prints one line per array
    ARRAY <POINT|CELL> <name> <components> <tuples> <value,value,...>
with every value of the array (all components of a tuple, tuple after tuple).  Exit status 3
when VTK's Python module cannot be imported.
"""
import sys

try:
    from vtkmodules.vtkIOLegacy import vtkUnstructuredGridReader
except ImportError as e:
    print("python3-vtk9 cannot be imported: %s" % e)
    sys.exit(3)


def main():
    reader = vtkUnstructuredGridReader()
    reader.SetFileName(sys.argv[1])
    reader.ReadAllScalarsOn()
    reader.ReadAllVectorsOn()
    reader.Update()
    grid = reader.GetOutput()
    for where, data in (("POINT", grid.GetPointData()), ("CELL", grid.GetCellData())):
        for k in range(data.GetNumberOfArrays()):
            a = data.GetArray(k)
            n, c = a.GetNumberOfTuples(), a.GetNumberOfComponents()
            values = ",".join("%.9g" % a.GetComponent(t, j) for t in range(n) for j in range(c))
            print("ARRAY %s %s %d %d %s" % (where, a.GetName(), c, n, values))


if __name__ == "__main__":
    main()
